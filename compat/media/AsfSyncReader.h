#pragma once

#include "compat/media/MediaHeader.h"

struct AVFormatContext;
struct AVIOContext;
struct AVPacket;

namespace Fm3
{

class MediaProfile;

// Reads the compressed samples of an ASF file from a stream, in file order,
// on the caller's thread. Its profile (IWMProfile) describes the file's
// streams so that a writer can copy them; its header (IWMHeaderInfo3) holds
// the file's text attributes and a codec entry per stream.
class AsfSyncReader final : public IWMSyncReader, public IWMHeaderInfo3
{
public:
    AsfSyncReader();

    HRESULT QueryInterface(InterfaceId id, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT OpenStream(IStream* stream) override;
    HRESULT Close() override;
    HRESULT SetRange(std::uint64_t start, std::int64_t duration) override;
    HRESULT SetReadStreamSamples(std::uint16_t stream, bool compressed) override;
    HRESULT GetNextSample(std::uint16_t stream, INSSBuffer** sample, std::uint64_t* time, std::uint64_t* duration,
                          std::uint32_t* flags, std::uint32_t* output, std::uint16_t* streamNumber) override;

    HRESULT GetAttributeByName(std::uint16_t* stream, const char16_t* name, WMT_ATTR_DATATYPE* type,
                               std::uint8_t* value, std::uint16_t* length) override;
    HRESULT SetAttribute(std::uint16_t stream, const char16_t* name, WMT_ATTR_DATATYPE type,
                         const std::uint8_t* value, std::uint16_t length) override;
    HRESULT GetMarkerCount(std::uint16_t* count) override;
    HRESULT GetMarker(std::uint16_t index, char16_t* name, std::uint16_t* nameLength, std::uint64_t* time) override;
    HRESULT AddMarker(const char16_t* name, std::uint64_t time) override;
    HRESULT GetScriptCount(std::uint16_t* count) override;
    HRESULT GetScript(std::uint16_t index, char16_t* type, std::uint16_t* typeLength, char16_t* command,
                      std::uint16_t* commandLength, std::uint64_t* time) override;
    HRESULT AddScript(const char16_t* type, const char16_t* command, std::uint64_t time) override;
    HRESULT GetCodecInfoCount(std::uint32_t* count) override;
    HRESULT GetCodecInfo(std::uint32_t index, std::uint16_t* nameLength, char16_t* name,
                         std::uint16_t* descriptionLength, char16_t* description, WMT_CODEC_INFO_TYPE* type,
                         std::uint16_t* dataLength, std::uint8_t* data) override;
    HRESULT AddCodecInfo(const char16_t* name, const char16_t* description, WMT_CODEC_INFO_TYPE type,
                         std::uint16_t dataLength, const std::uint8_t* data) override;

private:
    ~AsfSyncReader() override;
    HRESULT OpenFromStart();
    void CloseInput();
    // The next packet of the stream number (0: any), or false at the end.
    bool ReadPacket(std::uint16_t number, AVPacket* packet);
    std::uint16_t NumberOf(int streamIndex) const;

    static int ReadBytes(void* opaque, std::uint8_t* buffer, int size);
    static std::int64_t SeekBytes(void* opaque, std::int64_t offset, int whence);

    std::atomic<std::uint32_t> references{1};
    IStream* source = nullptr;
    AVIOContext* io = nullptr;
    AVFormatContext* input = nullptr;
    MediaProfile* profile = nullptr;
    MediaHeader header;
    AVPacket* pending = nullptr; // read ahead to know the current sample's duration
    std::uint16_t pendingFor = 0;
    std::uint64_t lastDuration = 0;
    std::uint64_t rangeStart = 0;
    std::int64_t rangeDuration = 0;
};

} // namespace Fm3
