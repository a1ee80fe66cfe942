/*
 * Reads an ASF file from an IStream through libavformat and gives out its packets undecoded, one
 * per call, with times in units of 100 ns. OpenStream sets up the demuxer and describes the file
 * in profile and header, which then answer the queries about it. SetRange opens the demuxer anew
 * on the same source and notes the limits that GetNextSample applies to each packet. So source,
 * profile and header last until Close, while input, io and pending are replaced with every
 * SetRange. The class takes no lock of its own.
 */
#include "compat/media/AsfSyncReader.h"

#include "compat/media/MediaBuffer.h"
#include "compat/media/MediaProfile.h"
#include "compat/media/MediaText.h"

#include <cstring>
#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace Fm3
{

namespace
{

// The target time base for av_rescale_q: a time stamp of 40 in milliseconds becomes 400000.
constexpr AVRational hundredNanoseconds = {1, 10000000};
constexpr int ioBufferSize = 64 * 1024;
constexpr std::uint32_t defaultBufferWindow = 3000; // ms

// Three codecs have a subtype of their own. Other audio is still marked as audio, whereas other
// video and any further kind of stream get None.
MediaSubtype SubtypeOf(const AVCodecParameters* parameters)
{
    switch (parameters->codec_id)
    {
    case AV_CODEC_ID_WMAV2:
        return MediaSubtype::WMAudioV2;
    case AV_CODEC_ID_WMV1:
        return MediaSubtype::WMV1;
    case AV_CODEC_ID_WMV2:
        return MediaSubtype::WMV2;
    default:
        return parameters->codec_type == AVMEDIA_TYPE_AUDIO ? MediaSubtype::OtherAudio : MediaSubtype::None;
    }
}

} // namespace

AsfSyncReader::AsfSyncReader() = default;

AsfSyncReader::~AsfSyncReader()
{
    Close();
}

HRESULT AsfSyncReader::QueryInterface(InterfaceId id, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    switch (id)
    {
    case InterfaceId::Unknown:
    case InterfaceId::SyncReader:
        *object = static_cast<IWMSyncReader*>(this);
        break;
    case InterfaceId::HeaderInfo:
    case InterfaceId::HeaderInfo3:
        *object = static_cast<IWMHeaderInfo3*>(this);
        break;
    case InterfaceId::Profile:
        // The profile of the open file (an object of its own).
        if (profile == nullptr)
        {
            *object = nullptr;
            return NS_E_INVALID_REQUEST;
        }
        // The caller's reference counts on the profile and not on this reader, so the profile can
        // outlive both Close and the reader.
        profile->AddRef();
        *object = static_cast<IWMProfile*>(profile);
        return S_OK;
    default:
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::uint32_t AsfSyncReader::AddRef()
{
    return references.fetch_add(1) + 1;
}

std::uint32_t AsfSyncReader::Release()
{
    const std::uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

// Called by libavformat to fill its buffer. A stream at its end succeeds with 0 bytes, which has
// to be turned into AVERROR_EOF; a count smaller than size is a normal short read and is passed
// on.
int AsfSyncReader::ReadBytes(void* opaque, std::uint8_t* buffer, int size)
{
    auto* stream = static_cast<IStream*>(opaque);
    std::uint32_t got = 0;
    const HRESULT hr = stream->Read(buffer, static_cast<std::uint32_t>(size), &got);
    if (Failed(hr))
        return AVERROR(EIO);
    return got == 0 ? AVERROR_EOF : static_cast<int>(got);
}

std::int64_t AsfSyncReader::SeekBytes(void* opaque, std::int64_t offset, int whence)
{
    auto* stream = static_cast<IStream*>(opaque);
    // libavformat asks for the size through the seek callback; this must not move the read
    // position.
    if (whence & AVSEEK_SIZE)
    {
        STATSTG stat;
        return stream->Stat(&stat, 0) == S_OK ? static_cast<std::int64_t>(stat.cbSize) : -1;
    }
    std::uint32_t origin = STREAM_SEEK_SET;
    // AVSEEK_FORCE is only a hint added to the origin and has to be masked off before the
    // comparison.
    switch (whence & ~AVSEEK_FORCE)
    {
    case SEEK_SET:
        origin = STREAM_SEEK_SET;
        break;
    case SEEK_CUR:
        origin = STREAM_SEEK_CUR;
        break;
    case SEEK_END:
        origin = STREAM_SEEK_END;
        break;
    default:
        return -1;
    }
    std::uint64_t position = 0;
    if (stream->Seek(offset, origin, &position) != S_OK)
        return -1;
    return static_cast<std::int64_t>(position);
}

// Closes the file opened before, then takes a reference of its own on the stream and reads it from
// position 0, wherever it stood. On each failure after that, Close brings the object back to the
// state without a file. A null stream is refused first and leaves the open file as it is.
HRESULT AsfSyncReader::OpenStream(IStream* stream)
{
    if (stream == nullptr)
        return E_INVALIDARG;
    Close();
    source = stream;
    source->AddRef();
    const HRESULT hr = OpenFromStart();
    if (Failed(hr))
    {
        Close();
        return hr;
    }
    // The file's description: its streams, text attributes and codecs.
    profile = new (std::nothrow) MediaProfile(0x00090000);
    if (profile == nullptr)
    {
        Close();
        return E_OUTOFMEMORY;
    }
    // Has to come before the loop, which asks the header for the facts of each stream.
    header.FromFile(input);
    for (unsigned i = 0; i < input->nb_streams; ++i)
    {
        const AVCodecParameters* parameters = input->streams[i]->codecpar;
        auto* config = new (std::nothrow) MediaStreamConfig();
        if (config == nullptr)
        {
            Close();
            return E_OUTOFMEMORY;
        }
        config->SetStreamNumber(NumberOf(static_cast<int>(i)));
        // The bit rate, buffer window and VBR flag as our writer noted them;
        // a file of another writer gets the default window.
        const MediaHeader::StreamFacts* facts = header.FactsOf(NumberOf(static_cast<int>(i)));
        const auto bitrate = facts != nullptr ? facts->bitrate : static_cast<std::uint32_t>(parameters->bit_rate);
        config->SetBitrate(bitrate);
        config->SetBufferWindow(facts != nullptr ? facts->bufferWindow : defaultBufferWindow);
        // The BOOL property is handed over as four bytes, hence the copy from a 32-bit variable.
        // It is not set when the flag is 0 or no facts were found.
        if (facts != nullptr && facts->variableBitrate != 0)
        {
            const std::uint32_t on = facts->variableBitrate;
            std::uint8_t bytes[4];
            std::memcpy(bytes, &on, sizeof(bytes));
            config->SetProperty(u"_VBRENABLED", WMT_ATTR_DATATYPE::BOOL, bytes, sizeof(bytes));
        }
        config->SetCodecParameters(parameters);
        if (parameters->codec_type == AVMEDIA_TYPE_AUDIO)
        {
            WAVEFORMATEX wave;
            wave.wFormatTag = static_cast<std::uint16_t>(parameters->codec_tag);
            wave.nChannels = static_cast<std::uint16_t>(parameters->ch_layout.nb_channels);
            wave.nSamplesPerSec = static_cast<std::uint32_t>(parameters->sample_rate);
            // Bits to bytes: 128000 bits per second give 16000.
            wave.nAvgBytesPerSec = bitrate / 8;
            wave.nBlockAlign = static_cast<std::uint16_t>(parameters->block_align);
            config->Media().SetAudio(SubtypeOf(parameters), wave, parameters->extradata,
                                     static_cast<std::uint16_t>(parameters->extradata_size));
        }
        else if (parameters->codec_type == AVMEDIA_TYPE_VIDEO)
        {
            WMVIDEOINFOHEADER info;
            // Both rectangles cover the whole picture: 640 by 480 gives {0, 0, 640, 480}.
            info.rcSource = {0, 0, parameters->width, parameters->height};
            info.rcTarget = info.rcSource;
            info.dwBitRate = bitrate;
            info.bmiHeader.biWidth = parameters->width;
            info.bmiHeader.biHeight = parameters->height;
            info.bmiHeader.biBitCount = 24;
            info.bmiHeader.biCompression = parameters->codec_tag;
            config->Media().SetVideo(SubtypeOf(parameters), info);
        }
        profile->AddStream(config);
        // Gives up the reference from the creation; config is not used after this.
        config->Release();

        const AVCodecDescriptor* descriptor = avcodec_descriptor_get(parameters->codec_id);
        const std::u16string name = MediaTextFromUtf8(descriptor != nullptr ? descriptor->long_name : "");
        // The low 16 bits of the tag, low byte first: the audio format 0x0161 is stored as 0x61,
        // 0x01.
        const std::uint8_t tag[2] = {static_cast<std::uint8_t>(parameters->codec_tag & 0xFF),
                                     static_cast<std::uint8_t>((parameters->codec_tag >> 8) & 0xFF)};
        header.AddCodecInfo(name.c_str(), u"",
                            parameters->codec_type == AVMEDIA_TYPE_AUDIO   ? WMT_CODEC_INFO_TYPE::Audio
                            : parameters->codec_type == AVMEDIA_TYPE_VIDEO ? WMT_CODEC_INFO_TYPE::Video
                                                                           : WMT_CODEC_INFO_TYPE::Unknown,
                            sizeof(tag), tag);
    }
    return S_OK;
}

// An id from 1 to 127 is taken as the stream number, otherwise the index plus one: id 3 gives 3,
// id 0 at index 0 gives 1. The profile, the header facts, the packet filter and the sample's
// stream number all go through here, so they agree on the numbers.
std::uint16_t AsfSyncReader::NumberOf(int streamIndex) const
{
    const int id = input->streams[streamIndex]->id;
    return static_cast<std::uint16_t>(id > 0 && id < 128 ? id : streamIndex + 1);
}

// Builds io, input and pending anew from the start of source and leaves the profile, the header
// and the range alone, which is why SetRange can use it too. What a failed attempt leaves behind
// is freed by the next CloseInput.
HRESULT AsfSyncReader::OpenFromStart()
{
    CloseInput();
    if (source->Seek(0, STREAM_SEEK_SET, nullptr) != S_OK)
        return E_FAIL;
    // Has to come from av_malloc, since libavformat may free this buffer and put another in its
    // place.
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(ioBufferSize));
    if (buffer == nullptr)
        return E_OUTOFMEMORY;
    io = avio_alloc_context(buffer, ioBufferSize, 0, source, &AsfSyncReader::ReadBytes, nullptr,
                            &AsfSyncReader::SeekBytes);
    if (io == nullptr)
    {
        av_free(buffer);
        return E_OUTOFMEMORY;
    }
    input = avformat_alloc_context();
    if (input == nullptr)
        return E_OUTOFMEMORY;
    input->pb = io;
    // Marks pb as ours, so that closing the input does not free it; CloseInput does that.
    input->flags |= AVFMT_FLAG_CUSTOM_IO;
    // The format is named, so it is not probed, and there is no file name because all bytes come
    // through io.
    if (avformat_open_input(&input, nullptr, av_find_input_format("asf"), nullptr) < 0)
    {
        input = nullptr; // freed by the failed open
        return E_FAIL;
    }
    // Reads ahead for codec parameters the header lacks. The packets read meanwhile are kept by
    // libavformat and still come out of av_read_frame.
    if (avformat_find_stream_info(input, nullptr) < 0)
        return E_FAIL;
    pending = av_packet_alloc();
    return pending != nullptr ? S_OK : E_OUTOFMEMORY;
}

// The input goes before io, which it reads through. The buffer is freed through io and not through
// the pointer first allocated, as it may have been exchanged. Members that are still null are
// passed over, so this also works after a partial open.
void AsfSyncReader::CloseInput()
{
    av_packet_free(&pending);
    pendingFor = 0;
    if (input != nullptr)
        avformat_close_input(&input);
    if (io != nullptr)
    {
        av_freep(&io->buffer);
        avio_context_free(&io);
    }
}

// Can be called with no file open, as the destructor and OpenStream do. Unlike CloseInput it also
// drops source, so SetRange is refused afterwards.
HRESULT AsfSyncReader::Close()
{
    CloseInput();
    SafeRelease(profile);
    SafeRelease(source);
    header.Clear();
    lastDuration = 0;
    rangeStart = 0;
    rangeDuration = 0;
    return S_OK;
}

// Both values count 100 ns, and a duration of 0 means up to the end of the file. The new limits
// are stored only once the file has been opened again.
HRESULT AsfSyncReader::SetRange(std::uint64_t start, std::int64_t duration)
{
    if (source == nullptr)
        return NS_E_INVALID_REQUEST;
    if (duration < 0)
        return E_INVALIDARG;
    // The file is opened again and read from its start; samples ending
    // before the range's start are passed over.
    const HRESULT hr = OpenFromStart();
    if (Failed(hr))
        return hr;
    rangeStart = start;
    rangeDuration = duration;
    return S_OK;
}

HRESULT AsfSyncReader::SetReadStreamSamples(std::uint16_t stream, bool compressed)
{
    if (input == nullptr)
        return NS_E_INVALID_REQUEST;
    for (unsigned i = 0; i < input->nb_streams; ++i)
    {
        if (NumberOf(static_cast<int>(i)) == stream)
            // Only the compressed samples are given out.
            return compressed ? S_OK : E_NOTIMPL;
    }
    return E_INVALIDARG;
}

// Reads on to the next packet of the stream with this number, or of any stream for 0. Packets of
// other streams met on the way are dropped. False stands for the end of the file and for a read
// error alike.
bool AsfSyncReader::ReadPacket(std::uint16_t number, AVPacket* packet)
{
    for (;;)
    {
        av_packet_unref(packet);
        if (av_read_frame(input, packet) < 0)
            return false;
        if (number == 0 || NumberOf(packet->stream_index) == number)
            return true;
    }
}

// Gives out the next packet that lies in the range, from one stream or, with stream 0, from all in
// file order. output and streamNumber may be null; the other pointers may not.
HRESULT AsfSyncReader::GetNextSample(std::uint16_t stream, INSSBuffer** sample, std::uint64_t* time,
                                     std::uint64_t* duration, std::uint32_t* flags, std::uint32_t* output,
                                     std::uint16_t* streamNumber)
{
    if (sample == nullptr || time == nullptr || duration == nullptr || flags == nullptr)
        return E_INVALIDARG;
    *sample = nullptr;
    if (input == nullptr)
        return NS_E_INVALID_REQUEST;
    AVPacket* current = av_packet_alloc();
    if (current == nullptr)
        return E_OUTOFMEMORY;
    // The answer of each way out of the loop that sets no other: nothing left to read, or the end
    // of the range reached.
    HRESULT hr = NS_E_NO_MORE_SAMPLES;
    for (;;)
    {
        if (pending->data != nullptr && pendingFor == stream)
            av_packet_move_ref(current, pending);
        else if (!ReadPacket(stream, current))
            break;
        pendingFor = 0;
        const AVRational base = input->streams[current->stream_index]->time_base;
        const std::int64_t pts = current->pts != AV_NOPTS_VALUE ? current->pts : current->dts;
        // A missing time stamp is a negative number, so a packet with neither pts nor dts starts
        // at 0, as does one with a negative time.
        const std::uint64_t start = pts > 0 ? static_cast<std::uint64_t>(av_rescale_q(pts, base, hundredNanoseconds)) : 0;
        // The duration: up to the next packet of the stream (time stamps are
        // rounded to milliseconds, so that the samples follow each other
        // without gaps), the packet's own for the last one.
        std::uint64_t length = current->duration > 0
                                   ? static_cast<std::uint64_t>(av_rescale_q(current->duration, base, hundredNanoseconds))
                                   : 0;
        const std::uint16_t number = NumberOf(current->stream_index);
        // Looks ahead only when a single stream is read, because with stream 0 the search would
        // drop the packets of the other streams in between. With packets at 40 and 80 ms, start is
        // 400000, next is 800000 and the length 400000. When the next time is not later, the
        // packet's own duration stays.
        if (stream != 0 && ReadPacket(number, pending))
        {
            pendingFor = stream;
            const std::int64_t nextPts = pending->pts != AV_NOPTS_VALUE ? pending->pts : pending->dts;
            const std::uint64_t next =
                nextPts > 0 ? static_cast<std::uint64_t>(av_rescale_q(nextPts, base, hundredNanoseconds)) : 0;
            if (next > start)
                length = next - start;
        }
        // Without any duration, the one of the sample before is taken; for the first sample after
        // opening that is 0.
        if (length == 0)
            length = lastDuration;
        lastDuration = length;
        // The end does not belong to the range: from 50000000 with a duration of 20000000, a
        // sample starting at 70000000 ends the reading.
        if (rangeDuration > 0 && start >= rangeStart + static_cast<std::uint64_t>(rangeDuration))
            break;
        // A sample reaching into the range is kept whole: with the range starting at 50000000, one
        // at 49800000 lasting 400000 ends at 50200000 and is given out. One of length 0 is never
        // passed over, as its end is unknown.
        if (start + length <= rangeStart && length > 0)
            continue;
        *sample = MediaBuffer::Copy(current->data, static_cast<std::uint32_t>(current->size));
        if (*sample == nullptr)
        {
            hr = E_OUTOFMEMORY;
            break;
        }
        *time = start;
        *duration = length;
        *flags = (current->flags & AV_PKT_FLAG_KEY) ? WM_SF_CLEANPOINT : 0;
        // The output is the stream's index counted from 0, not the stream number reported next to
        // it.
        if (output != nullptr)
            *output = static_cast<std::uint32_t>(current->stream_index);
        if (streamNumber != nullptr)
            *streamNumber = number;
        hr = S_OK;
        break;
    }
    av_packet_free(&current);
    return hr;
}

// This query and the ones below are answered from header, which OpenStream fills and Close clears;
// they do not touch the demuxer, so they do not disturb the reading position.
HRESULT AsfSyncReader::GetAttributeByName(std::uint16_t* stream, const char16_t* name, WMT_ATTR_DATATYPE* type,
                                          std::uint8_t* value, std::uint16_t* length)
{
    return header.GetAttributeByName(stream, name, type, value, length);
}

HRESULT AsfSyncReader::SetAttribute(std::uint16_t, const char16_t*, WMT_ATTR_DATATYPE, const std::uint8_t*,
                                    std::uint16_t)
{
    // A reader's header is read-only.
    return NS_E_INVALID_REQUEST;
}

HRESULT AsfSyncReader::GetMarkerCount(std::uint16_t* count)
{
    return header.GetMarkerCount(count);
}

HRESULT AsfSyncReader::GetMarker(std::uint16_t index, char16_t* name, std::uint16_t* nameLength, std::uint64_t* time)
{
    return header.GetMarker(index, name, nameLength, time);
}

HRESULT AsfSyncReader::AddMarker(const char16_t*, std::uint64_t)
{
    return NS_E_INVALID_REQUEST;
}

HRESULT AsfSyncReader::GetScriptCount(std::uint16_t* count)
{
    return header.GetScriptCount(count);
}

HRESULT AsfSyncReader::GetScript(std::uint16_t index, char16_t* type, std::uint16_t* typeLength, char16_t* command,
                      std::uint16_t* commandLength, std::uint64_t* time)
{
    return header.GetScript(index, type, typeLength, command, commandLength, time);
}

HRESULT AsfSyncReader::AddScript(const char16_t*, const char16_t*, std::uint64_t)
{
    return NS_E_INVALID_REQUEST;
}

HRESULT AsfSyncReader::GetCodecInfoCount(std::uint32_t* count)
{
    return header.GetCodecInfoCount(count);
}

HRESULT AsfSyncReader::GetCodecInfo(std::uint32_t index, std::uint16_t* nameLength, char16_t* name,
                                    std::uint16_t* descriptionLength, char16_t* description,
                                    WMT_CODEC_INFO_TYPE* type, std::uint16_t* dataLength, std::uint8_t* data)
{
    return header.GetCodecInfo(index, nameLength, name, descriptionLength, description, type, dataLength, data);
}

// Refused like the other changes. The entries made while opening are added to header directly and
// do not pass through here.
HRESULT AsfSyncReader::AddCodecInfo(const char16_t*, const char16_t*, WMT_CODEC_INFO_TYPE, std::uint16_t,
                                    const std::uint8_t*)
{
    return NS_E_INVALID_REQUEST;
}

} // namespace Fm3
