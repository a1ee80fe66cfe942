#include "engine/platform/video/MediaTestSupport.h"

#include <cmath>
#include <cstdio>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libswscale/swscale.h>
}

namespace MediaTest
{

namespace
{

struct MemoryOutput
{
    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0;
};

int WriteBytes(void* opaque, std::uint8_t* data, int size)
{
    auto* out = static_cast<MemoryOutput*>(opaque);
    const auto end = static_cast<std::size_t>(out->position) + static_cast<std::size_t>(size);
    if (out->bytes.size() < end)
        out->bytes.resize(end);
    std::copy(data, data + size, out->bytes.begin() + out->position);
    out->position = static_cast<std::int64_t>(end);
    return size;
}

std::int64_t SeekBytes(void* opaque, std::int64_t offset, int whence)
{
    auto* out = static_cast<MemoryOutput*>(opaque);
    if (whence & AVSEEK_SIZE)
        return static_cast<std::int64_t>(out->bytes.size());
    switch (whence & ~AVSEEK_FORCE)
    {
    case SEEK_SET:
        out->position = offset;
        break;
    case SEEK_CUR:
        out->position += offset;
        break;
    case SEEK_END:
        out->position = static_cast<std::int64_t>(out->bytes.size()) + offset;
        break;
    default:
        return -1;
    }
    return out->position;
}

void WritePackets(AVCodecContext* encoder, AVFormatContext* file, AVStream* stream, AVFrame* frame)
{
    avcodec_send_frame(encoder, frame);
    AVPacket* packet = av_packet_alloc();
    while (avcodec_receive_packet(encoder, packet) == 0)
    {
        packet->stream_index = stream->index;
        av_packet_rescale_ts(packet, encoder->time_base, stream->time_base);
        av_interleaved_write_frame(file, packet);
    }
    av_packet_free(&packet);
}

} // namespace

std::vector<std::uint8_t> MakeMusic(double seconds)
{
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    AVCodecContext* encoder = avcodec_alloc_context3(codec);
    encoder->sample_rate = 44100;
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&encoder->ch_layout, 1);
    encoder->bit_rate = 64000;
    encoder->time_base = {1, 44100};
    AVFormatContext* file = nullptr;
    avformat_alloc_output_context2(&file, nullptr, "asf", nullptr);
    if (file->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder, codec, nullptr) < 0)
        return {};
    AVStream* stream = avformat_new_stream(file, nullptr);
    avcodec_parameters_from_context(stream->codecpar, encoder);
    stream->time_base = encoder->time_base;

    MemoryOutput out;
    auto* buffer = static_cast<std::uint8_t*>(av_malloc(4096));
    file->pb = avio_alloc_context(buffer, 4096, 1, &out, nullptr, &WriteBytes, &SeekBytes);
    file->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_write_header(file, nullptr) < 0)
        return {};

    const auto total = static_cast<std::int64_t>(std::lround(seconds * 44100));
    AVFrame* frame = av_frame_alloc();
    frame->nb_samples = encoder->frame_size;
    frame->format = encoder->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    av_frame_get_buffer(frame, 0);
    for (std::int64_t done = 0; done < total; done += encoder->frame_size)
    {
        av_frame_make_writable(frame);
        auto* samples = reinterpret_cast<float*>(frame->data[0]);
        for (int i = 0; i < encoder->frame_size; ++i)
        {
            const std::int64_t n = done + i;
            samples[i] = n < total ? static_cast<float>(0.5 * std::sin(2 * M_PI * 440.0 * n / 44100.0)) : 0.0f;
        }
        frame->pts = done;
        WritePackets(encoder, file, stream, frame);
    }
    if (total > 0)
        WritePackets(encoder, file, stream, nullptr);
    av_write_trailer(file);
    av_frame_free(&frame);
    avcodec_free_context(&encoder);
    av_freep(&file->pb->buffer);
    avio_context_free(&file->pb);
    avformat_free_context(file);
    return out.bytes;
}

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

std::string Probe(const std::string& path)
{
    const std::string command = "ffprobe -v error -count_packets -show_entries "
                                "stream=codec_type,codec_name,r_frame_rate,nb_read_packets:format=duration "
                                "-of default=noprint_wrappers=1 '" + path + "' 2>&1";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char line[512];
        while (std::fgets(line, sizeof(line), pipe) != nullptr)
            text += line;
        pclose(pipe);
    }
    return text;
}

FileSummary ReadPackets(const std::string& path)
{
    FileSummary summary;
    AVFormatContext* file = nullptr;
    if (avformat_open_input(&file, path.c_str(), nullptr, nullptr) < 0)
        return summary;
    avformat_find_stream_info(file, nullptr);
    for (unsigned i = 0; i < file->nb_streams; ++i)
        summary.codecs.push_back(avcodec_get_name(file->streams[i]->codecpar->codec_id));
    AVPacket* packet = av_packet_alloc();
    while (av_read_frame(file, packet) >= 0)
    {
        const AVRational base = file->streams[packet->stream_index]->time_base;
        summary.packets.push_back({packet->stream_index, av_rescale_q(packet->pts, base, {1, 10000000})});
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&file);
    return summary;
}

std::vector<std::uint8_t> DecodeFirstFrame(const std::string& path, int& width, int& height)
{
    std::vector<std::uint8_t> picture;
    AVFormatContext* file = nullptr;
    if (avformat_open_input(&file, path.c_str(), nullptr, nullptr) < 0)
        return picture;
    avformat_find_stream_info(file, nullptr);
    const int index = av_find_best_stream(file, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    if (index >= 0)
    {
        const AVCodecParameters* parameters = file->streams[index]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, parameters);
        avcodec_open2(decoder, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        bool done = false;
        while (!done && av_read_frame(file, packet) >= 0)
        {
            if (packet->stream_index == index)
            {
                avcodec_send_packet(decoder, packet);
                done = avcodec_receive_frame(decoder, frame) == 0;
            }
            av_packet_unref(packet);
        }
        if (!done)
        {
            avcodec_send_packet(decoder, nullptr);
            done = avcodec_receive_frame(decoder, frame) == 0;
        }
        if (done)
        {
            width = frame->width;
            height = frame->height;
            picture.resize(static_cast<std::size_t>(3 * width * height));
            SwsContext* scaler = sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), width,
                                                height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
            std::uint8_t* rows[1] = {picture.data()};
            int strides[1] = {3 * width};
            sws_scale(scaler, frame->data, frame->linesize, 0, height, rows, strides);
            sws_freeContext(scaler);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&decoder);
    }
    avformat_close_input(&file);
    return picture;
}

} // namespace MediaTest
