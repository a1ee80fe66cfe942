#pragma once

#include "compat/media/MediaInterfaces.h"

namespace Fm3
{

// Makes empty profiles and lists the video codecs the writer can use:
// "Windows Media Video V7" and "Windows Media Video V8", each with one format.
class ProfileManager final : public IWMProfileManager, public IWMCodecInfo3
{
public:
    HRESULT QueryInterface(InterfaceId id, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT CreateEmptyProfile(std::uint32_t version, IWMProfile** profile) override;

    HRESULT GetCodecInfoCount(MediaMajorType type, std::uint32_t* count) override;
    HRESULT GetCodecFormatCount(MediaMajorType type, std::uint32_t codec, std::uint32_t* count) override;
    HRESULT GetCodecFormat(MediaMajorType type, std::uint32_t codec, std::uint32_t format,
                           IWMStreamConfig** config) override;
    HRESULT GetCodecName(MediaMajorType type, std::uint32_t codec, char16_t* name, std::uint32_t* length) override;

private:
    ~ProfileManager() override = default;

    std::atomic<std::uint32_t> references{1};
};

} // namespace Fm3
