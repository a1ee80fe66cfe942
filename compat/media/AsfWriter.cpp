/*
 * Writes ASF files through libavformat from two kinds of input: pictures that are converted,
 * encoded and then muxed, and compressed samples that are muxed as they come. Callers set a
 * profile, which creates the inputs, adjust those inputs and the file name, and then call
 * BeginWriting; these settings are refused while writing. Both kinds of sample meet in
 * WritePacket, which keeps the times within a stream rising before the muxer interleaves the
 * streams. Attributes, markers, scripts and codec entries gather in one header object, which is
 * handed to the container at the start.
 */
#include "compat/media/AsfWriter.h"

#include "compat/media/MediaBuffer.h"
#include "compat/media/MediaInputProps.h"
#include "compat/media/MediaProfile.h"
#include "compat/media/MediaText.h"

#include <new>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
#include <libswscale/swscale.h>
}

namespace Fm3
{

namespace
{

// The unit of the sample times callers pass in: a time of 1200000 is 120 ms.
constexpr AVRational hundredNanoseconds = {1, 10000000};
constexpr std::uint32_t defaultBufferWindow = 3000; // ms

// Subtypes outside these two map to no encoder, so OpenEncoder refuses them; such a stream can
// only be written by copying its compressed samples.
AVCodecID EncoderOf(MediaSubtype subtype)
{
    switch (subtype)
    {
    case MediaSubtype::WMV1:
        return AV_CODEC_ID_WMV1;
    case MediaSubtype::WMV2:
        return AV_CODEC_ID_WMV2;
    default:
        return AV_CODEC_ID_NONE;
    }
}

// Row pitch of a 24-bit picture: rows rounded up to 4 bytes.
std::int64_t PitchOf(std::int32_t width)
{
    // Adding 3 and clearing the low two bits rounds up to a multiple of 4: a width of 5 gives 15
    // bytes and a pitch of 16, while a width of 4 stays at 12.
    return (3 * static_cast<std::int64_t>(width) + 3) & ~std::int64_t{3};
}

} // namespace

AsfWriter::AsfWriter() = default;

AsfWriter::~AsfWriter()
{
    // Frees whatever BeginWriting opened. No encoder is drained and no trailer is written here, so
    // EndWriting has to come first for a complete file.
    CloseOutput();
    for (Input& input : inputs)
        SafeRelease(input.props);
    SafeRelease(profile);
}

HRESULT AsfWriter::QueryInterface(InterfaceId id, void** object)
{
    if (object == nullptr)
        return E_INVALIDARG;
    // Each base class sits at its own address inside the object, so the cast must name the
    // interface before the pointer becomes void. Unknown goes through IWMWriter every time, which
    // keeps that pointer the same for identity comparisons.
    switch (id)
    {
    case InterfaceId::Unknown:
    case InterfaceId::Writer:
        *object = static_cast<IWMWriter*>(this);
        break;
    case InterfaceId::WriterAdvanced:
        *object = static_cast<IWMWriterAdvanced*>(this);
        break;
    case InterfaceId::HeaderInfo:
    case InterfaceId::HeaderInfo3:
        *object = static_cast<IWMHeaderInfo3*>(this);
        break;
    default:
        *object = nullptr;
        return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
}

std::uint32_t AsfWriter::AddRef()
{
    return references.fetch_add(1) + 1;
}

std::uint32_t AsfWriter::Release()
{
    // fetch_sub returns the count before the subtraction, so the caller that takes it from 1 to 0
    // is the one that deletes.
    const std::uint32_t left = references.fetch_sub(1) - 1;
    if (left == 0)
        delete this;
    return left;
}

HRESULT AsfWriter::SetProfile(IWMProfile* newProfile)
{
    // Streams() is needed below and belongs to the concrete class, so other implementations are
    // refused. A null profile ends here too, because the cast of null gives null.
    auto* ours = dynamic_cast<MediaProfile*>(newProfile);
    if (ours == nullptr)
        return E_INVALIDARG;
    if (writing)
        return E_UNEXPECTED;
    // A new profile discards the old inputs, along with anything SetInputProps had changed in
    // them.
    for (Input& input : inputs)
        SafeRelease(input.props);
    inputs.clear();
    SafeRelease(profile);
    profile = ours;
    profile->AddRef();
    inputs.resize(profile->Streams().size());
    // Every input starts with the type it takes uncompressed: pictures for
    // the video streams; the copied streams take their compressed samples.
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        // Inputs and profile streams are paired by position here and in the writing methods, so
        // the order of the profile's streams must not change afterwards.
        MediaStreamConfig* config = profile->Streams()[i];
        if (config->Media().Type().majortype != MediaMajorType::Video)
            continue;
        auto* props = new (std::nothrow) MediaInputProps();
        if (props == nullptr)
            return E_OUTOFMEMORY;
        // Starts from the stream's own size and frame time and only swaps the pixel layout. The
        // height keeps its sign, which gives the row order; a picture of 5 by -2 gets an image
        // size of 16 * 2 = 32 bytes.
        WMVIDEOINFOHEADER info = config->Media().VideoInfo();
        info.bmiHeader.biCompression = 0;
        info.bmiHeader.biBitCount = 24;
        info.bmiHeader.biSizeImage =
            static_cast<std::uint32_t>(PitchOf(info.bmiHeader.biWidth) * std::abs(info.bmiHeader.biHeight));
        props->Media().SetVideo(MediaSubtype::RGB24, info);
        inputs[i].props = props;
    }
    return S_OK;
}

HRESULT AsfWriter::SetOutputFilename(const char16_t* name)
{
    if (name == nullptr || *name == u'\0')
        return E_INVALIDARG;
    if (writing)
        return E_UNEXPECTED;
    // Only the name is kept here; the file itself is created by BeginWriting.
    fileName = MediaTextToUtf8(name);
    return S_OK;
}

HRESULT AsfWriter::GetInputCount(std::uint32_t* count)
{
    if (count == nullptr)
        return E_INVALIDARG;
    *count = static_cast<std::uint32_t>(inputs.size());
    return S_OK;
}

HRESULT AsfWriter::GetInputProps(std::uint32_t index, IWMInputMediaProps** props)
{
    if (props == nullptr || index >= inputs.size())
        return E_INVALIDARG;
    // An input without properties takes compressed samples and has no picture format to report.
    if (inputs[index].props == nullptr)
        return NS_E_INVALID_REQUEST;
    // A copy: changes take effect through SetInputProps.
    auto* copy = new (std::nothrow) MediaInputProps();
    if (copy == nullptr)
        return E_OUTOFMEMORY;
    // The first call obtains the size of the type with its format data, the second fills a block
    // of that size.
    std::uint32_t size = 0;
    inputs[index].props->Media().Get(nullptr, &size);
    std::vector<std::uint8_t> bytes(size);
    auto* type = reinterpret_cast<WM_MEDIA_TYPE*>(bytes.data());
    inputs[index].props->Media().Get(type, &size);
    copy->Media().Set(type);
    *props = copy;
    return S_OK;
}

// Chooses how an input is fed: null properties switch it to compressed samples, which needs codec
// parameters in the profile's stream by the time of BeginWriting; RGB24 properties make it encode
// pictures.
HRESULT AsfWriter::SetInputProps(std::uint32_t index, IWMInputMediaProps* props)
{
    if (index >= inputs.size())
        return E_INVALIDARG;
    if (writing)
        return E_UNEXPECTED;
    Input& input = inputs[index];
    if (props == nullptr)
    {
        SafeRelease(input.props);
        return S_OK;
    }
    auto* ours = dynamic_cast<MediaInputProps*>(props);
    if (ours == nullptr)
        return E_INVALIDARG;
    const WM_MEDIA_TYPE& type = ours->Media().Type();
    const WMVIDEOINFOHEADER info = ours->Media().VideoInfo();
    // Only 24-bit pictures are taken uncompressed.
    if (type.majortype != MediaMajorType::Video || type.subtype != MediaSubtype::RGB24 ||
        type.formattype != MediaFormatType::VideoInfo || info.bmiHeader.biWidth <= 0 ||
        info.bmiHeader.biHeight == 0 ||
        static_cast<std::int64_t>(info.bmiHeader.biSizeImage) <
            PitchOf(info.bmiHeader.biWidth) * std::abs(info.bmiHeader.biHeight))
        return E_INVALIDARG;
    // The new reference is taken before the old one is dropped, so passing the object already in
    // place cannot destroy it.
    ours->AddRef();
    SafeRelease(input.props);
    input.props = ours;
    return S_OK;
}

// Prepares the encoder, one reusable YUV frame and the scaler for a picture input. It leaves
// partly built state on failure; BeginWriting then clears it through CloseOutput.
HRESULT AsfWriter::OpenEncoder(Input& input, const MediaStreamConfig& config)
{
    const WMVIDEOINFOHEADER info = config.Media().VideoInfo();
    const AVCodec* codec = avcodec_find_encoder(EncoderOf(config.Media().Type().subtype));
    if (codec == nullptr || info.bmiHeader.biWidth <= 0 || info.bmiHeader.biHeight == 0)
        return E_INVALIDARG;
    input.encoder = avcodec_alloc_context3(codec);
    if (input.encoder == nullptr)
        return E_OUTOFMEMORY;
    // Frame times count 100 ns units, so the fallback of 400000 is 40 ms, or 25 pictures a second.
    input.frameTime = info.AvgTimePerFrame > 0 ? info.AvgTimePerFrame : 400000;
    AVCodecContext* c = input.encoder;
    c->width = info.bmiHeader.biWidth;
    c->height = std::abs(info.bmiHeader.biHeight);
    c->pix_fmt = AV_PIX_FMT_YUV420P;
    // One encoder tick is one frame: 400000 / 1e7 is 0.04 s, giving a time base of 1/25 and a
    // frame rate of 25. WriteSample therefore numbers pictures rather than passing times.
    c->time_base = av_d2q(static_cast<double>(input.frameTime) / 1e7, 1000000);
    c->framerate = av_inv_q(c->time_base);
    c->bit_rate = config.Bitrate() > 0 ? config.Bitrate() : info.dwBitRate;
    // The spacing is a time and the encoder wants a number of frames: 80000000 / 400000 gives a
    // key frame at least every 200 pictures.
    c->gop_size = config.KeyFrameSpacing() > 0 ? static_cast<int>(config.KeyFrameSpacing() / input.frameTime) : 25;
    if (config.Quality() >= 100)
    {
        // Highest quality: the finest quantiser the bit rate allows.
        c->qmin = 2;
        c->mb_decision = FF_MB_DECISION_RD;
    }
    // Containers with this flag keep the codec's setup data in the file header instead of in the
    // packets. The encoder has to know before it is opened.
    if (output->oformat->flags & AVFMT_GLOBALHEADER)
        c->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(c, codec, nullptr) < 0)
        return E_FAIL;
    input.frame = av_frame_alloc();
    if (input.frame == nullptr)
        return E_OUTOFMEMORY;
    input.frame->format = c->pix_fmt;
    input.frame->width = c->width;
    input.frame->height = c->height;
    if (av_frame_get_buffer(input.frame, 0) < 0)
        return E_OUTOFMEMORY;
    const WMVIDEOINFOHEADER source = input.props->Media().VideoInfo();
    // The input may differ in size from the stream, in which case the picture is scaled. RGB24
    // pictures store blue first in memory, hence the BGR24 format.
    input.scaler = sws_getContext(source.bmiHeader.biWidth, std::abs(source.bmiHeader.biHeight), AV_PIX_FMT_BGR24,
                                  c->width, c->height, c->pix_fmt, SWS_BILINEAR, nullptr, nullptr, nullptr);
    return input.scaler != nullptr ? S_OK : E_FAIL;
}

// Builds one output stream per input, then opens the file and writes its header. The file is
// opened only after all the streams are set up, so an unusable encoder or stream does not create
// or truncate it. A failure at any step closes everything but keeps the profile, inputs and
// header, so the call can be repeated.
HRESULT AsfWriter::BeginWriting()
{
    if (writing)
        return E_UNEXPECTED;
    if (profile == nullptr || fileName.empty() || inputs.empty())
        return NS_E_INVALID_REQUEST;
    if (avformat_alloc_output_context2(&output, nullptr, "asf", fileName.c_str()) < 0 || output == nullptr)
        return E_FAIL;
    HRESULT hr = S_OK;
    for (std::size_t i = 0; i < inputs.size() && Succeeded(hr); ++i)
    {
        Input& input = inputs[i];
        const MediaStreamConfig& config = *profile->Streams()[i];
        AVStream* stream = avformat_new_stream(output, nullptr);
        if (stream == nullptr)
        {
            hr = E_OUTOFMEMORY;
            break;
        }
        stream->id = config.Number();
        input.streamIndex = stream->index;
        input.lastPts = -1;
        if (input.props != nullptr)
        {
            hr = OpenEncoder(input, config);
            // Copied after the encoder is opened, since opening fills in the setup data that the
            // container header needs.
            if (Succeeded(hr) && avcodec_parameters_from_context(stream->codecpar, input.encoder) < 0)
                hr = E_FAIL;
            if (Succeeded(hr))
                stream->time_base = input.encoder->time_base;
        }
        else if (config.CodecParameters() != nullptr)
        {
            // A copied stream takes its codec description unchanged from the profile, as its
            // packets are not touched either.
            if (avcodec_parameters_copy(stream->codecpar, config.CodecParameters()) < 0)
                hr = E_OUTOFMEMORY;
            stream->time_base = {1, 1000};
        }
        else
            hr = NS_E_INVALID_REQUEST; // nothing to encode nor to copy
    }
    if (Succeeded(hr))
    {
        // What the container cannot say of the streams goes into the header.
        std::vector<MediaHeader::StreamFacts> facts;
        for (const MediaStreamConfig* config : profile->Streams())
        {
            // The window left to the writer: its default.
            const std::uint32_t window = config->BufferWindow() == 0xFFFFFFFF ? defaultBufferWindow : config->BufferWindow();
            facts.push_back({config->Number(), config->Bitrate(), window, config->VariableBitrate()});
        }
        // Must precede avformat_write_header, which writes the metadata found in the context at
        // that moment.
        header.SetStreamFacts(std::move(facts));
        header.ToFile(output);
        const int opened = avio_open(&output->pb, fileName.c_str(), AVIO_FLAG_WRITE);
        // libavformat returns negated system errors; a missing directory, error 2, becomes
        // 0x80070002.
        if (opened < 0)
            hr = HResultFromSystemError(AVUNERROR(opened));
    }
    if (Succeeded(hr) && avformat_write_header(output, nullptr) < 0)
        hr = E_FAIL;
    if (Failed(hr))
    {
        CloseOutput();
        return hr;
    }
    // No stream has a previous time yet, so the first packet of each passes unshifted.
    lastDts.assign(output->nb_streams, AV_NOPTS_VALUE);
    writing = true;
    return S_OK;
}

HRESULT AsfWriter::WritePacket(AVPacket* packet)
{
    // A sample may come at the time of the stream's sample before (a joined
    // file's next part starts where the part before ended); the container
    // wants each later than the one before, so it moves on by one tick of
    // the stream's clock (a millisecond).
    if (packet->dts != AV_NOPTS_VALUE && packet->stream_index >= 0 &&
        static_cast<std::size_t>(packet->stream_index) < lastDts.size())
    {
        // With 120 as the last time, a packet at 120 or at 100 moves to 121. The presentation time
        // shifts by the same amount, so its distance from the decoding time is kept.
        std::int64_t& last = lastDts[static_cast<std::size_t>(packet->stream_index)];
        if (last != AV_NOPTS_VALUE && packet->dts <= last)
        {
            const std::int64_t shift = last + 1 - packet->dts;
            packet->dts += shift;
            if (packet->pts != AV_NOPTS_VALUE)
                packet->pts += shift;
        }
        last = packet->dts;
    }
    return av_interleaved_write_frame(output, packet) < 0 ? E_FAIL : S_OK;
}

// Sends one picture, or null to drain the encoder, and writes every packet that is ready. One
// picture may yield no packet, because an encoder may hold pictures back.
HRESULT AsfWriter::Encode(Input& input, AVFrame* frame)
{
    if (avcodec_send_frame(input.encoder, frame) < 0)
        return E_FAIL;
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr)
        return E_OUTOFMEMORY;
    HRESULT hr = S_OK;
    for (;;)
    {
        const int received = avcodec_receive_packet(input.encoder, packet);
        // EAGAIN means the encoder wants another picture and EOF that it is drained; both are
        // normal ends of the loop.
        if (received == AVERROR(EAGAIN) || received == AVERROR_EOF)
            break;
        if (received < 0)
        {
            hr = E_FAIL;
            break;
        }
        packet->stream_index = input.streamIndex;
        // A picture lasts one frame time: the file's play duration ends
        // with the last picture's end.
        if (packet->duration <= 0)
            packet->duration = 1;
        // Converts from encoder ticks to the clock the stream ended up with, as writing the header
        // may replace the requested one. From 1/25 to 1/1000, picture 3 lands at 120 with a
        // duration of 40.
        av_packet_rescale_ts(packet, input.encoder->time_base, output->streams[input.streamIndex]->time_base);
        // The muxer takes over the packet's data, leaving the packet empty for the next round.
        hr = WritePacket(packet);
        if (Failed(hr))
            break;
    }
    av_packet_free(&packet);
    return hr;
}

// Finishes the file in a fixed order: drain the encoders, empty the muxer's interleaving queue,
// write the trailer, close. The later steps run even after an error, and the first error is the
// one returned.
HRESULT AsfWriter::EndWriting()
{
    if (!writing)
        return NS_E_INVALID_REQUEST;
    HRESULT hr = S_OK;
    for (Input& input : inputs)
    {
        if (input.encoder != nullptr && Succeeded(hr))
            hr = Encode(input, nullptr);
    }
    if (av_interleaved_write_frame(output, nullptr) < 0 && Succeeded(hr))
        hr = E_FAIL;
    if (av_write_trailer(output) < 0 && Succeeded(hr))
        hr = E_FAIL;
    CloseOutput();
    return hr;
}

// Returns the inputs to their state before BeginWriting while keeping their properties. It accepts
// a partly opened output, so it serves failed starts as well as normal ends.
void AsfWriter::CloseOutput()
{
    for (Input& input : inputs)
    {
        avcodec_free_context(&input.encoder);
        av_frame_free(&input.frame);
        sws_freeContext(input.scaler);
        input.scaler = nullptr;
        input.streamIndex = -1;
    }
    if (output != nullptr)
    {
        // The file handle hangs off the context and is not closed by freeing it, so it goes first.
        if (output->pb != nullptr)
            avio_closep(&output->pb);
        avformat_free_context(output);
        output = nullptr;
    }
    writing = false;
}

// The size is a capacity. WriteSample goes by the length in use, which the caller sets with
// SetLength after filling the buffer.
HRESULT AsfWriter::AllocateSample(std::uint32_t size, INSSBuffer** sample)
{
    if (sample == nullptr)
        return E_INVALIDARG;
    *sample = new (std::nothrow) MediaBuffer(size);
    return *sample != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT AsfWriter::WriteSample(std::uint32_t index, std::uint64_t time, std::uint32_t flags, INSSBuffer* sample)
{
    if (index >= inputs.size() || sample == nullptr)
        return E_INVALIDARG;
    if (!writing)
        return NS_E_INVALID_REQUEST;
    Input& input = inputs[index];
    // Inputs without properties pass on to the copying path, with no send time and no duration.
    if (input.props == nullptr)
        return WriteStreamSample(profile->Streams()[index]->Number(), time, 0, 0, flags, sample);

    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    if (Failed(sample->GetBufferAndLength(&data, &length)))
        return E_INVALIDARG;
    // The picture at the input's declared row pitch; bottom row first unless
    // the height is negative.
    const WMVIDEOINFOHEADER info = input.props->Media().VideoInfo();
    const std::int32_t height = std::abs(info.bmiHeader.biHeight);
    // The pitch comes from the declared image size, so padded rows work: 32 bytes over 2 rows give
    // 16 per row. The checks make sure that each row holds its pixels and that the sample holds
    // all the rows.
    const std::int64_t pitch = info.bmiHeader.biSizeImage / static_cast<std::uint32_t>(height);
    if (pitch < 3 * static_cast<std::int64_t>(info.bmiHeader.biWidth) || length < pitch * height)
        return E_INVALIDARG;
    const std::uint8_t* rows[1] = {data};
    int strides[1] = {static_cast<int>(pitch)};
    if (info.bmiHeader.biHeight > 0)
    {
        // Starting at the last stored row with a negative stride turns the picture upright without
        // a copy: for 2 rows of 16 bytes, it starts at byte 16 and steps by -16.
        rows[0] = data + pitch * (height - 1);
        strides[0] = -static_cast<int>(pitch);
    }
    // The encoder may still hold the previous picture's data; this gives the frame its own buffer
    // in that case.
    if (av_frame_make_writable(input.frame) < 0)
        return E_OUTOFMEMORY;
    sws_scale(input.scaler, rows, strides, 0, height, input.frame->data, input.frame->linesize);
    // Rounds to the nearest frame number: 1200000 gives 3. A picture at 1300000 also gives 3 and
    // is moved to 4, since the encoder needs rising numbers.
    std::int64_t pts = (static_cast<std::int64_t>(time) + input.frameTime / 2) / input.frameTime;
    if (pts <= input.lastPts)
        pts = input.lastPts + 1;
    input.lastPts = pts;
    input.frame->pts = pts;
    // A clean point forces a key frame; otherwise the encoder chooses the picture type.
    input.frame->pict_type = (flags & WM_SF_CLEANPOINT) ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    return Encode(input, input.frame);
}

// Copies one compressed sample into the file. The stream is found by its profile number, not by
// input index, and the send time is ignored.
HRESULT AsfWriter::WriteStreamSample(std::uint16_t streamNumber, std::uint64_t time, std::uint32_t,
                                     std::uint64_t duration, std::uint32_t flags, INSSBuffer* sample)
{
    if (sample == nullptr)
        return E_INVALIDARG;
    if (!writing)
        return NS_E_INVALID_REQUEST;
    const Input* input = nullptr;
    for (std::size_t i = 0; i < inputs.size(); ++i)
    {
        if (profile->Streams()[i]->Number() == streamNumber)
            input = &inputs[i];
    }
    // A stream that has an encoder takes only pictures, so compressed samples for it are refused.
    if (input == nullptr || input->encoder != nullptr)
        return E_INVALIDARG;
    std::uint8_t* data = nullptr;
    std::uint32_t length = 0;
    if (Failed(sample->GetBufferAndLength(&data, &length)) || length == 0)
        return E_INVALIDARG;
    AVPacket* packet = av_packet_alloc();
    if (packet == nullptr || av_new_packet(packet, static_cast<int>(length)) < 0)
    {
        av_packet_free(&packet);
        return E_OUTOFMEMORY;
    }
    std::copy(data, data + length, packet->data);
    const AVRational base = output->streams[input->streamIndex]->time_base;
    packet->stream_index = input->streamIndex;
    // Compressed samples carry a single time, used for both decoding and presentation; 1200000
    // becomes 120 on a millisecond clock.
    packet->pts = packet->dts = av_rescale_q(static_cast<std::int64_t>(time), hundredNanoseconds, base);
    packet->duration = av_rescale_q(static_cast<std::int64_t>(duration), hundredNanoseconds, base);
    if (flags & WM_SF_CLEANPOINT)
        packet->flags |= AV_PKT_FLAG_KEY;
    const HRESULT hr = WritePacket(packet);
    av_packet_free(&packet);
    return hr;
}

// Pushes out the packets the muxer holds for interleaving. Pictures still inside an encoder stay
// there until EndWriting.
HRESULT AsfWriter::Flush()
{
    if (!writing)
        return NS_E_INVALID_REQUEST;
    return av_interleaved_write_frame(output, nullptr) < 0 ? E_FAIL : S_OK;
}

HRESULT AsfWriter::GetAttributeByName(std::uint16_t* stream, const char16_t* name, WMT_ATTR_DATATYPE* type,
                                      std::uint8_t* value, std::uint16_t* length)
{
    return header.GetAttributeByName(stream, name, type, value, length);
}

HRESULT AsfWriter::SetAttribute(std::uint16_t stream, const char16_t* name, WMT_ATTR_DATATYPE type,
                                const std::uint8_t* value, std::uint16_t length)
{
    // The header is written when writing begins.
    if (writing)
        return NS_E_INVALID_REQUEST;
    return header.SetAttribute(stream, name, type, value, length);
}

// The header's read methods work in any state; the methods that add to it are refused while
// writing, as BeginWriting has already handed its contents over.
HRESULT AsfWriter::GetMarkerCount(std::uint16_t* count)
{
    return header.GetMarkerCount(count);
}

HRESULT AsfWriter::GetMarker(std::uint16_t index, char16_t* name, std::uint16_t* nameLength, std::uint64_t* time)
{
    return header.GetMarker(index, name, nameLength, time);
}

// The header is not cleared by EndWriting, so entries carry over to a further file written by the
// same object.
HRESULT AsfWriter::AddMarker(const char16_t* name, std::uint64_t time)
{
    if (writing)
        return NS_E_INVALID_REQUEST;
    return header.AddMarker(name, time);
}

HRESULT AsfWriter::GetScriptCount(std::uint16_t* count)
{
    return header.GetScriptCount(count);
}

HRESULT AsfWriter::GetScript(std::uint16_t index, char16_t* type, std::uint16_t* typeLength, char16_t* command,
                      std::uint16_t* commandLength, std::uint64_t* time)
{
    return header.GetScript(index, type, typeLength, command, commandLength, time);
}

HRESULT AsfWriter::AddScript(const char16_t* type, const char16_t* command, std::uint64_t time)
{
    if (writing)
        return NS_E_INVALID_REQUEST;
    return header.AddScript(type, command, time);
}

HRESULT AsfWriter::GetCodecInfoCount(std::uint32_t* count)
{
    return header.GetCodecInfoCount(count);
}

HRESULT AsfWriter::GetCodecInfo(std::uint32_t index, std::uint16_t* nameLength, char16_t* name,
                                std::uint16_t* descriptionLength, char16_t* description, WMT_CODEC_INFO_TYPE* type,
                                std::uint16_t* dataLength, std::uint8_t* data)
{
    return header.GetCodecInfo(index, nameLength, name, descriptionLength, description, type, dataLength, data);
}

HRESULT AsfWriter::AddCodecInfo(const char16_t* name, const char16_t* description, WMT_CODEC_INFO_TYPE type,
                                std::uint16_t dataLength, const std::uint8_t* data)
{
    if (writing)
        return NS_E_INVALID_REQUEST;
    return header.AddCodecInfo(name, description, type, dataLength, data);
}

} // namespace Fm3
