/*
 * Keeps a media type in two parts: the fixed structure and a byte vector with its format block.
 * The stored structure's pbFormat stays null, because only the vector owns the bytes. Get joins
 * both parts in the caller's buffer, while Set takes them apart again. SetVideo and SetAudio build
 * both parts from typed headers and keep cbFormat equal to the vector's size.
 */
#include "compat/media/MediaTypeStore.h"

#include <algorithm>
#include <cstddef>
#include <cstring>

namespace Fm3
{

HRESULT MediaTypeStore::Get(WM_MEDIA_TYPE* out, std::uint32_t* size) const
{
    if (size == nullptr)
        return E_INVALIDARG;
    // The caller supplies one buffer for both parts, the format bytes directly behind the
    // structure. A format of 40 bytes therefore needs sizeof(WM_MEDIA_TYPE) + 40.
    const std::uint32_t needed = static_cast<std::uint32_t>(sizeof(WM_MEDIA_TYPE) + format.size());
    if (out == nullptr)
    {
        *size = needed;
        return S_OK;
    }
    if (*size < needed)
        return E_INVALIDARG;
    *out = type;
    out->cbFormat = static_cast<std::uint32_t>(format.size());
    // Points into the caller's own buffer, so the result stays valid after this store changes, but
    // a bytewise copy of the buffer still points to the first one.
    out->pbFormat = format.empty() ? nullptr : reinterpret_cast<std::uint8_t*>(out + 1);
    if (!format.empty())
        std::memcpy(out->pbFormat, format.data(), format.size());
    *size = needed;
    return S_OK;
}

HRESULT MediaTypeStore::Set(const WM_MEDIA_TYPE* in)
{
    if (in == nullptr || (in->cbFormat > 0 && in->pbFormat == nullptr))
        return E_INVALIDARG;
    // A block that claims a known layout must hold at least its whole header. Longer blocks pass,
    // as extra data may follow.
    if (in->formattype == MediaFormatType::VideoInfo && in->cbFormat < sizeof(WMVIDEOINFOHEADER))
        return E_INVALIDARG;
    if (in->formattype == MediaFormatType::WaveFormatEx && in->cbFormat < sizeof(WAVEFORMATEX))
        return E_INVALIDARG;
    // The bytes are copied before the structure is taken over, and the caller's pointer is then
    // dropped, so its block may be freed after the call.
    format.assign(in->pbFormat, in->pbFormat + in->cbFormat);
    type = *in;
    type.pbFormat = nullptr;
    return S_OK;
}

WMVIDEOINFOHEADER MediaTypeStore::VideoInfo() const
{
    WMVIDEOINFOHEADER info;
    if (type.formattype == MediaFormatType::VideoInfo && format.size() >= sizeof(info))
        std::memcpy(&info, format.data(), sizeof(info));
    return info;
}

void MediaTypeStore::SetVideo(MediaSubtype subtype, const WMVIDEOINFOHEADER& info)
{
    type = WM_MEDIA_TYPE{};
    type.majortype = MediaMajorType::Video;
    type.subtype = subtype;
    type.bFixedSizeSamples = subtype == MediaSubtype::RGB24;
    type.bTemporalCompression = subtype != MediaSubtype::RGB24;
    // Only RGB24 frames all have the same size, taken here from biSizeImage. For other subtypes
    // the size varies from frame to frame, so 0 is stored.
    type.lSampleSize = subtype == MediaSubtype::RGB24 ? info.bmiHeader.biSizeImage : 0;
    type.formattype = MediaFormatType::VideoInfo;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&info);
    format.assign(bytes, bytes + sizeof(info));
    type.cbFormat = static_cast<std::uint32_t>(format.size());
}

void MediaTypeStore::SetAudio(MediaSubtype subtype, const WAVEFORMATEX& wave, const std::uint8_t* extra,
                              std::uint16_t extraSize)
{
    type = WM_MEDIA_TYPE{};
    type.majortype = MediaMajorType::Audio;
    type.subtype = subtype;
    type.bFixedSizeSamples = true;
    type.lSampleSize = wave.nBlockAlign;
    type.formattype = MediaFormatType::WaveFormatEx;
    WAVEFORMATEX header = wave;
    // Without extra bytes the size field is forced to 0, whatever the given header or extraSize
    // says, so it always matches what is appended below.
    header.cbSize = extra != nullptr ? extraSize : 0;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(&header);
    format.assign(bytes, bytes + sizeof(header));
    // The structure's tail padding is no part of the format: zeros, so that
    // equal formats compare equal byte for byte.
    constexpr std::size_t used = offsetof(WAVEFORMATEX, cbSize) + sizeof(header.cbSize);
    std::fill(format.begin() + used, format.end(), std::uint8_t{0});
    // The extra bytes start at sizeof(WAVEFORMATEX), behind any tail padding, so a reader must
    // look for them there and not directly after cbSize.
    if (extra != nullptr)
        format.insert(format.end(), extra, extra + extraSize);
    type.cbFormat = static_cast<std::uint32_t>(format.size());
}

} // namespace Fm3
