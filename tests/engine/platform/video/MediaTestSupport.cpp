/*
 * Reads exported files back through tools independent of the encoder, so that tests can compare
 * the result with what they wrote. Probe runs the ffprobe program and returns its text, while
 * ReadPackets and DecodeFrame open the file with libavformat, the latter also decoding one picture
 * and converting it to BGR. The functions share no state: each opens the file anew and closes it
 * before returning. A file that cannot be opened gives an empty result instead of an error.
 */
#include "engine/platform/video/MediaTestSupport.h"

#include <cmath>
#include <cstdio>
#include <fstream>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libswscale/swscale.h>
}

namespace MediaTest
{

// A failed open leaves the stream in a failed state in which write does nothing, so the one check
// at the end covers both steps.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(file);
}

std::string Probe(const std::string& path)
{
    // Counting packets makes ffprobe read the streams through. Without section wrappers the values
    // follow each other line by line, so a test can search for several lines as one string; error
    // messages are merged into the same text.
    const std::string command = "ffprobe -v error -count_packets -show_entries "
                                "stream=codec_type,codec_name,r_frame_rate,nb_read_packets:format=duration "
                                "-of default=noprint_wrappers=1 '" + path + "' 2>&1";
    std::string text;
    if (FILE* pipe = popen(command.c_str(), "r"))
    {
        char line[512];
        // A line longer than the buffer arrives in pieces, which the appending joins again.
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
        // Packet times count in their own stream's time base. With a base of 1/1000, a pts of 40
        // becomes 400000 units of 100 ns.
        const AVRational base = file->streams[packet->stream_index]->time_base;
        summary.packets.push_back({packet->stream_index, av_rescale_q(packet->pts, base, {1, 10000000})});
        // The packet object is reused, so its data must be let go before the next read.
        av_packet_unref(packet);
    }
    av_packet_free(&packet);
    avformat_close_input(&file);
    return summary;
}

std::vector<std::uint8_t> DecodeFirstFrame(const std::string& path, int& width, int& height)
{
    return DecodeFrame(path, 0, width, height);
}

// Decodes from the start of the file and counts frames until the wanted one. Width and height are
// set only when that frame is found; otherwise they keep their values and the picture is empty.
std::vector<std::uint8_t> DecodeFrame(const std::string& path, int index, int& width, int& height)
{
    std::vector<std::uint8_t> picture;
    AVFormatContext* file = nullptr;
    if (avformat_open_input(&file, path.c_str(), nullptr, nullptr) < 0)
        return picture;
    avformat_find_stream_info(file, nullptr);
    const int stream = av_find_best_stream(file, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    int skipped = 0;
    if (stream >= 0)
    {
        const AVCodecParameters* parameters = file->streams[stream]->codecpar;
        const AVCodec* codec = avcodec_find_decoder(parameters->codec_id);
        AVCodecContext* decoder = avcodec_alloc_context3(codec);
        avcodec_parameters_to_context(decoder, parameters);
        avcodec_open2(decoder, codec, nullptr);
        AVPacket* packet = av_packet_alloc();
        AVFrame* frame = av_frame_alloc();
        bool done = false;
        while (!done && av_read_frame(file, packet) >= 0)
        {
            if (packet->stream_index == stream)
            {
                avcodec_send_packet(decoder, packet);
                // One packet may yield no frame or several, hence the inner loop. The count is
                // compared before it is raised: for index 2 the frames compare as 0, 1, 2 and the
                // third ends both loops, its picture still in frame.
                while (!done && avcodec_receive_frame(decoder, frame) == 0)
                    done = skipped++ == index;
            }
            av_packet_unref(packet);
        }
        if (!done)
        {
            // A null packet tells the decoder that the input has ended, and it hands out the
            // frames it was still holding back.
            avcodec_send_packet(decoder, nullptr);
            while (!done && avcodec_receive_frame(decoder, frame) == 0)
                done = skipped++ == index;
        }
        if (done)
        {
            width = frame->width;
            height = frame->height;
            picture.resize(static_cast<std::size_t>(3 * width * height));
            // Source and target have the same size, so only the pixel format changes.
            SwsContext* scaler = sws_getContext(width, height, static_cast<AVPixelFormat>(frame->format), width,
                                                height, AV_PIX_FMT_BGR24, SWS_BILINEAR, nullptr, nullptr, nullptr);
            std::uint8_t* rows[1] = {picture.data()};
            // Rows are packed without padding, matching the 3 * width * height bytes reserved
            // above.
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
