/*
 * Declares the reference-counted object that carries a media type between a writer and its caller.
 */
#pragma once

#include "compat/media/MediaTypeStore.h"

namespace Fm3
{

// The media type a writer input takes.
class MediaInputProps final : public IWMInputMediaProps
{
public:
    HRESULT QueryInterface(InterfaceId id, void** object) override;
    std::uint32_t AddRef() override;
    std::uint32_t Release() override;

    HRESULT GetType(MediaMajorType* type) override;
    HRESULT GetMediaType(WM_MEDIA_TYPE* type, std::uint32_t* size) override;
    HRESULT SetMediaType(const WM_MEDIA_TYPE* type) override;

    // Direct access to the stored type, valid only while the object lives.
    MediaTypeStore& Media() { return media; }

private:
    // Private, so the object ends through Release.
    ~MediaInputProps() override = default;

    std::atomic<std::uint32_t> references{1};
    MediaTypeStore media;
};

} // namespace Fm3
