/*
 * Creates empty profiles and describes the video codecs that a stream can be set up for, all from
 * one small constant table. A caller asks for the count, goes through the indices for names, and
 * then fetches a ready-made stream configuration to adjust and add to a profile. Media types other
 * than video have a count of 0, and the calls that take a codec index refuse them. New objects go
 * out with their first reference, which belongs to the caller.
 */
#include "compat/media/ProfileManager.h"

#include "compat/media/MediaProfile.h"
#include "compat/media/MediaText.h"

#include <new>

namespace Fm3
{

namespace
{

struct VideoCodec
{
    const char16_t* name;
    MediaSubtype subtype;
    std::uint32_t fourCC;
};

// Packs the characters with the first in the lowest byte: W, M, V, 1 become 0x31564D57. They must
// be plain ASCII, since a negative char would spread its sign over the upper bytes.
constexpr std::uint32_t FourCC(char a, char b, char c, char d)
{
    return static_cast<std::uint32_t>(a) | static_cast<std::uint32_t>(b) << 8 |
           static_cast<std::uint32_t>(c) << 16 | static_cast<std::uint32_t>(d) << 24;
}

// The position in this table is the codec index callers use, so reordering the entries changes
// what a given index means.
const VideoCodec videoCodecs[] = {
    {u"Windows Media Video V7", MediaSubtype::WMV1, FourCC('W', 'M', 'V', '1')},
    {u"Windows Media Video V8", MediaSubtype::WMV2, FourCC('W', 'M', 'V', '2')},
};
constexpr std::uint32_t videoCodecCount = sizeof(videoCodecs) / sizeof(videoCodecs[0]);

} // namespace

HRESULT ProfileManager::QueryInterface(InterfaceId id, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    switch (id)
    {
    case InterfaceId::Unknown:
    case InterfaceId::ProfileManager:
        *object = static_cast<IWMProfileManager*>(this);
        break;
    case InterfaceId::CodecInfo3:
        *object = static_cast<IWMCodecInfo3*>(this);
        break;
    default:
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::uint32_t ProfileManager::AddRef()
{
    return references.fetch_add(1) + 1;
}

std::uint32_t ProfileManager::Release()
{
    const std::uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT ProfileManager::CreateEmptyProfile(std::uint32_t version, IWMProfile** profile)
{
    if (profile == nullptr)
        return E_INVALIDARG;
    *profile = new (std::nothrow) MediaProfile(version);
    // On failure the caller's pointer has already been set to null. The version number is passed
    // on without a check.
    return *profile != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT ProfileManager::GetCodecInfoCount(MediaMajorType type, std::uint32_t* count)
{
    if (count == nullptr)
        return E_INVALIDARG;
    *count = type == MediaMajorType::Video ? videoCodecCount : 0;
    return S_OK;
}

HRESULT ProfileManager::GetCodecFormatCount(MediaMajorType type, std::uint32_t codec, std::uint32_t* count)
{
    if (count == nullptr || type != MediaMajorType::Video || codec >= videoCodecCount)
        return E_INVALIDARG;
    *count = 1;
    return S_OK;
}

HRESULT ProfileManager::GetCodecFormat(MediaMajorType type, std::uint32_t codec, std::uint32_t format,
                                       IWMStreamConfig** config)
{
    // The format index must be 0, in step with the single format that GetCodecFormatCount reports
    // for each codec.
    if (config == nullptr || type != MediaMajorType::Video || codec >= videoCodecCount || format != 0)
        return E_INVALIDARG;
    auto* stream = new (std::nothrow) MediaStreamConfig();
    if (stream == nullptr)
        return E_OUTOFMEMORY;
    // A starting point the caller adjusts: 320 x 240 at 25 frames per second.
    WMVIDEOINFOHEADER info;
    info.rcSource = {0, 0, 320, 240};
    info.rcTarget = info.rcSource;
    info.dwBitRate = 300000;
    // Counted in units of 100 nanoseconds: 10,000,000 / 400,000 gives the 25 frames per second.
    info.AvgTimePerFrame = 400000;
    info.bmiHeader.biWidth = 320;
    info.bmiHeader.biHeight = 240;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = videoCodecs[codec].fourCC;
    stream->Media().SetVideo(videoCodecs[codec].subtype, info);
    // The rate is stored twice, in the format block and in the stream, and both start out at
    // 300000.
    stream->SetBitrate(info.dwBitRate);
    // A profile refuses number 0, so the stream gets a usable one at once. A second stream for the
    // same profile needs another number before it is added.
    stream->SetStreamNumber(1);
    *config = stream;
    return S_OK;
}

HRESULT ProfileManager::GetCodecName(MediaMajorType type, std::uint32_t codec, char16_t* name,
                                     std::uint32_t* length)
{
    if (type != MediaMajorType::Video || codec >= videoCodecCount)
        return E_INVALIDARG;
    // The length includes the closing zero: the first name has 22 characters and reports 23.
    return CopyMediaText(std::u16string(videoCodecs[codec].name), name, length);
}

} // namespace Fm3
