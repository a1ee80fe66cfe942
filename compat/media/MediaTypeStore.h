#pragma once

#include "compat/media/MediaInterfaces.h"

#include <vector>

namespace Fm3
{

// A media type with its own copy of the format block, read and written
// through the GetMediaType/SetMediaType convention.
class MediaTypeStore
{
public:
    HRESULT Get(WM_MEDIA_TYPE* type, std::uint32_t* size) const;
    HRESULT Set(const WM_MEDIA_TYPE* type);

    const WM_MEDIA_TYPE& Type() const { return type; }
    // The format block as a video description (zeros when it is none).
    WMVIDEOINFOHEADER VideoInfo() const;
    void SetVideo(MediaSubtype subtype, const WMVIDEOINFOHEADER& info);
    void SetAudio(MediaSubtype subtype, const WAVEFORMATEX& wave, const std::uint8_t* extra, std::uint16_t extraSize);

private:
    WM_MEDIA_TYPE type;
    std::vector<std::uint8_t> format;
};

} // namespace Fm3
