#pragma once

#include "compat/media/MediaStreamConfig.h"

#include <vector>

namespace Fm3
{

// The streams of a file to write or of a file read.
class MediaProfile final : public IWMProfile
{
public:
    explicit MediaProfile(std::uint32_t version);

    HRESULT QueryInterface(InterfaceId id, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT GetVersion(std::uint32_t* version) override;
    HRESULT GetStreamCount(std::uint32_t* count) override;
    HRESULT GetStream(std::uint32_t index, IWMStreamConfig** config) override;
    HRESULT GetStreamByNumber(std::uint16_t number, IWMStreamConfig** config) override;
    // Only configurations made by this layer, with a number not yet used.
    HRESULT AddStream(IWMStreamConfig* config) override;
    HRESULT RemoveStreamByNumber(std::uint16_t number) override;
    HRESULT ReconfigStream(IWMStreamConfig* config) override;

    const std::vector<MediaStreamConfig*>& Streams() const { return streams; }

private:
    ~MediaProfile() override;

    std::atomic<std::uint32_t> references{1};
    std::uint32_t version;
    std::vector<MediaStreamConfig*> streams;
};

} // namespace Fm3
