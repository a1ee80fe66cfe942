#pragma once

#include "compat/media/MediaTypeStore.h"

#include <string>
#include <vector>

struct AVCodecParameters;

namespace Fm3
{

// One stream of a profile: its number, names, bit rate and media type. A
// stream read from a file also carries the codec parameters that let a
// writer copy its compressed samples. Its property vault holds named values
// such as "_VBRENABLED".
class MediaStreamConfig final : public IWMStreamConfig, public IWMVideoMediaProps, public IWMPropertyVault
{
public:
    MediaStreamConfig();

    HRESULT QueryInterface(InterfaceId id, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT GetStreamType(MediaMajorType* type) override;
    HRESULT GetStreamNumber(std::uint16_t* number) override;
    HRESULT SetStreamNumber(std::uint16_t number) override;
    HRESULT GetStreamName(char16_t* name, std::uint16_t* length) override;
    HRESULT SetStreamName(const char16_t* name) override;
    HRESULT GetConnectionName(char16_t* name, std::uint16_t* length) override;
    HRESULT SetConnectionName(const char16_t* name) override;
    HRESULT GetBitrate(std::uint32_t* bitrate) override;
    HRESULT SetBitrate(std::uint32_t bitrate) override;
    HRESULT GetBufferWindow(std::uint32_t* milliseconds) override;
    HRESULT SetBufferWindow(std::uint32_t milliseconds) override;

    HRESULT GetType(MediaMajorType* type) override;
    HRESULT GetMediaType(WM_MEDIA_TYPE* type, std::uint32_t* size) override;
    HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override;
    HRESULT GetMaxKeyFrameSpacing(std::int64_t* time) override;
    HRESULT SetMaxKeyFrameSpacing(std::int64_t time) override;
    HRESULT GetQuality(std::uint32_t* quality) override;
    HRESULT SetQuality(std::uint32_t quality) override;

    HRESULT GetPropertyCount(std::uint32_t* count) override;
    HRESULT GetPropertyByName(const char16_t* name, WMT_ATTR_DATATYPE* type, std::uint8_t* value,
                              std::uint32_t* size) override;
    HRESULT SetProperty(const char16_t* name, WMT_ATTR_DATATYPE type, const std::uint8_t* value,
                        std::uint32_t size) override;
    // The "_VBRENABLED" flag (0 when not set).
    std::uint32_t VariableBitrate() const;
    std::uint32_t BufferWindow() const { return bufferWindow; }

    MediaTypeStore& Media() { return media; }
    const MediaTypeStore& Media() const { return media; }
    // A copy of the parameters of a stream read from a file; null otherwise.
    const AVCodecParameters* CodecParameters() const { return parameters; }
    void SetCodecParameters(const AVCodecParameters* source);
    std::uint16_t Number() const { return number; }
    std::uint32_t Bitrate() const { return bitrate; }
    std::uint32_t Quality() const { return quality; }
    std::int64_t KeyFrameSpacing() const { return keyFrameSpacing; }

private:
    ~MediaStreamConfig() override;

    std::atomic<std::uint32_t> references{1};
    std::uint16_t number = 0;
    std::u16string streamName;
    std::u16string connectionName;
    std::uint32_t bitrate = 0;
    std::uint32_t bufferWindow = 0;
    std::uint32_t quality = 0;
    std::int64_t keyFrameSpacing = 0;
    MediaTypeStore media;
    AVCodecParameters* parameters = nullptr;
    struct Property
    {
        std::u16string name;
        WMT_ATTR_DATATYPE type;
        std::vector<std::uint8_t> value;
    };
    std::vector<Property> properties;
};

} // namespace Fm3
