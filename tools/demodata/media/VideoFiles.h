#pragma once

// The race videos' own clips. Header only, like the picture writers: the
// video tests of the platform make their clips with it without linking the
// generator's library and the game libraries below it.

#include "compat/media/MediaText.h"
#include "engine/platform/video/MemoryStream.h"
#include "engine/platform/video/WmfMixedEncoder.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

namespace DemoData
{

// The race videos' own clips, made by our encoders: music as an ASF file
// with one WMA v2 stream, and short Windows Media clips (video over that
// music) through the game's mixed encoder. The edition's "videoencoder/"
// folder holds an intro, an outro and the music; the video tests make
// their clips the same way.
class VideoFiles
{
public:
    // An ASF file with one WMA v2 stream (44.1 kHz, mono) holding a sine of
    // the given length; 0 seconds gives a file with the stream and no
    // samples. Empty on failure.
    static std::vector<std::uint8_t> MakeMusic(double seconds);

    // Encodes frames (at 25 a second) at width x height over the music into
    // the file through the encoder, whose own settings (header, streams) the
    // caller has made; false when a step fails. The frames show the picture
    // (RGB, rows from the top, width x height) fading in from black over the
    // first ten frames and out over the last ten; without one (or one of
    // another size) a moving pattern. The encoder names the codecs it looks
    // at on the standard output; that listing is kept off it, and when no
    // codec suits, what the encoder said goes to the reason when one is
    // asked for.
    static bool Encode(Fm3::WmfMixedEncoder& encoder, const std::string& path, int width, int height,
                       int bitRate, int frames, const std::vector<std::uint8_t>& music,
                       std::string* reason = nullptr, const std::vector<std::uint8_t>& picture = {});

    // Writes "videoencoder/" + intro, outro and music below the folder, the
    // clips showing the pictures given (ClipWidth x ClipHeight RGB; none
    // gives the moving pattern); false with a reason on failure.
    static bool Write(const std::string& folder, std::string& error,
                      const std::vector<std::uint8_t>& introPicture = {},
                      const std::vector<std::uint8_t>& outroPicture = {});

    static constexpr const char* Folder = "videoencoder/";
    static constexpr const char* Intro = "intro.wmv";
    static constexpr const char* Outro = "outro.wmv";
    static constexpr const char* Music = "music.wma";
    // The race videos' size and bit rate (without the high-quality option).
    static constexpr int ClipWidth = 640;
    static constexpr int ClipHeight = 480;
    static constexpr int ClipBitRate = 2048000;
};

namespace VideoFilesDetail
{

inline constexpr double TwoPi = 2.0 * 3.14159265358979323846;

struct MemoryOutput
{
    std::vector<std::uint8_t> bytes;
    std::int64_t position = 0;
};

inline int WriteBytes(void* opaque, std::uint8_t* data, int size)
{
    auto* out = static_cast<MemoryOutput*>(opaque);
    const auto end = static_cast<std::size_t>(out->position) + static_cast<std::size_t>(size);
    if (out->bytes.size() < end)
        out->bytes.resize(end);
    std::copy(data, data + size, out->bytes.begin() + out->position);
    out->position = static_cast<std::int64_t>(end);
    return size;
}

inline std::int64_t SeekBytes(void* opaque, std::int64_t offset, int whence)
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

inline void WritePackets(AVCodecContext* encoder, AVFormatContext* file, AVStream* stream, AVFrame* frame)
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

// Holds what is written to the standard output in a temporary file, from
// its construction until Finish, which hands the text back.
class HeldOutput
{
public:
    HeldOutput()
    {
        std::fflush(stdout);
        mFile = std::tmpfile();
        if (mFile)
            mSaved = dup(STDOUT_FILENO);
        if (mSaved >= 0 && dup2(fileno(mFile), STDOUT_FILENO) < 0)
        {
            close(mSaved);
            mSaved = -1;
        }
    }
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;
    ~HeldOutput() { Finish(); }

    std::string Finish()
    {
        std::string text;
        if (mSaved >= 0)
        {
            std::fflush(stdout);
            dup2(mSaved, STDOUT_FILENO);
            close(mSaved);
            mSaved = -1;
            std::rewind(mFile);
            char buffer[512];
            for (std::size_t n; (n = std::fread(buffer, 1, sizeof(buffer), mFile)) > 0;)
                text.append(buffer, n);
        }
        if (mFile)
            std::fclose(mFile);
        mFile = nullptr;
        return text;
    }

private:
    std::FILE* mFile = nullptr;
    int mSaved = -1;
};

} // namespace VideoFilesDetail

inline std::vector<std::uint8_t> VideoFiles::MakeMusic(double seconds)
{
    using namespace VideoFilesDetail;
    const AVCodec* codec = avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    AVCodecContext* encoder = codec ? avcodec_alloc_context3(codec) : nullptr;
    AVFormatContext* file = nullptr;
    AVFrame* frame = nullptr;
    MemoryOutput out;
    // Frees what was made; the bytes only when every step succeeded.
    auto finish = [&](bool made)
    {
        av_frame_free(&frame);
        avcodec_free_context(&encoder);
        if (file && file->pb)
        {
            av_freep(&file->pb->buffer);
            avio_context_free(&file->pb);
        }
        avformat_free_context(file);
        return made ? out.bytes : std::vector<std::uint8_t>();
    };
    if (!encoder || avformat_alloc_output_context2(&file, nullptr, "asf", nullptr) < 0 || !file)
        return finish(false);
    encoder->sample_rate = 44100;
    encoder->sample_fmt = AV_SAMPLE_FMT_FLTP;
    av_channel_layout_default(&encoder->ch_layout, 1);
    encoder->bit_rate = 64000;
    encoder->time_base = {1, 44100};
    if (file->oformat->flags & AVFMT_GLOBALHEADER)
        encoder->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
    if (avcodec_open2(encoder, codec, nullptr) < 0)
        return finish(false);
    AVStream* stream = avformat_new_stream(file, nullptr);
    if (!stream || avcodec_parameters_from_context(stream->codecpar, encoder) < 0)
        return finish(false);
    stream->time_base = encoder->time_base;

    auto* buffer = static_cast<std::uint8_t*>(av_malloc(4096));
    if (!buffer)
        return finish(false);
    file->pb = avio_alloc_context(buffer, 4096, 1, &out, nullptr, &WriteBytes, &SeekBytes);
    if (!file->pb)
    {
        av_free(buffer);
        return finish(false);
    }
    file->flags |= AVFMT_FLAG_CUSTOM_IO;
    if (avformat_write_header(file, nullptr) < 0)
        return finish(false);

    const auto total = static_cast<std::int64_t>(std::lround(seconds * 44100));
    frame = av_frame_alloc();
    if (!frame)
        return finish(false);
    frame->nb_samples = encoder->frame_size;
    frame->format = encoder->sample_fmt;
    av_channel_layout_copy(&frame->ch_layout, &encoder->ch_layout);
    if (av_frame_get_buffer(frame, 0) < 0)
        return finish(false);
    for (std::int64_t done = 0; done < total; done += encoder->frame_size)
    {
        if (av_frame_make_writable(frame) < 0)
            return finish(false);
        auto* samples = reinterpret_cast<float*>(frame->data[0]);
        for (int i = 0; i < encoder->frame_size; ++i)
        {
            const std::int64_t n = done + i;
            samples[i] = n < total ? static_cast<float>(0.5 * std::sin(TwoPi * 440.0 * n / 44100.0)) : 0.0f;
        }
        frame->pts = done;
        WritePackets(encoder, file, stream, frame);
    }
    if (total > 0)
        WritePackets(encoder, file, stream, nullptr);
    return finish(av_write_trailer(file) >= 0);
}

inline bool VideoFiles::Encode(Fm3::WmfMixedEncoder& encoder, const std::string& path, int width, int height,
                               int bitRate, int frames, const std::vector<std::uint8_t>& music,
                               std::string* reason, const std::vector<std::uint8_t>& still)
{
    Fm3::IStream* source = nullptr;
    Fm3::CreateMemoryStream(music.data(), static_cast<std::int32_t>(music.size()), &source);
    const std::u16string name = Fm3::MediaTextFromUtf8(path.c_str());
    encoder.SetSize(width, height);
    encoder.SetBitRate(bitRate);
    encoder.SetOutputFileName(name.c_str());
    encoder.SetAudioSource(source);
    VideoFilesDetail::HeldOutput listing;
    bool written = encoder.BeginWriting();
    const std::string said = listing.Finish();
    if (!written && reason)
    {
        // The last line the encoder printed says why ("Codec not found.").
        const std::size_t end = said.find_last_not_of('\n');
        if (end != std::string::npos)
        {
            const std::size_t before = said.rfind('\n', end);
            const std::size_t start = before == std::string::npos ? 0 : before + 1;
            *reason = said.substr(start, end + 1 - start);
        }
    }
    const std::size_t rowBytes = 3 * static_cast<std::size_t>(width);
    std::vector<std::uint8_t> picture(rowBytes * static_cast<std::size_t>(height));
    const bool shown = still.size() == picture.size();
    constexpr int FadeFrames = 10;
    for (int frame = 0; written && frame < frames; ++frame)
    {
        if (shown)
        {
            // The picture in full from the tenth frame to the tenth before
            // the end; black to it and back at the ends.
            const int fromEnd = frames - 1 - frame;
            const int light = std::min({frame, fromEnd, FadeFrames});
            // The writer takes BGR rows from the bottom.
            for (int y = 0; y < height; ++y)
            {
                const std::uint8_t* from = &still[static_cast<std::size_t>(height - 1 - y) * rowBytes];
                std::uint8_t* to = &picture[static_cast<std::size_t>(y) * rowBytes];
                for (std::size_t x = 0; x < rowBytes; x += 3)
                    for (std::size_t c = 0; c < 3; ++c)
                        to[x + c] = static_cast<std::uint8_t>(from[x + 2 - c] * light / FadeFrames);
            }
        }
        else
        {
            for (std::size_t i = 0; i < picture.size(); ++i)
                picture[i] = static_cast<std::uint8_t>(
                    128 + 100 * std::sin((static_cast<double>(i % rowBytes) + frame * 6) / 30.0));
        }
        written = encoder.WriteFrame(picture.data());
    }
    encoder.Stop();
    if (source)
        source->Release();
    return written;
}

inline bool VideoFiles::Write(const std::string& folder, std::string& error,
                              const std::vector<std::uint8_t>& introPicture,
                              const std::vector<std::uint8_t>& outroPicture)
{
    const std::string base = folder + "/" + Folder;
    std::error_code code;
    std::filesystem::create_directories(base, code);
    if (code)
    {
        error = "cannot create " + base + ": " + code.message();
        return false;
    }
    const std::vector<std::uint8_t> music = MakeMusic(4.0);
    std::ofstream out(base + Music, std::ios::binary);
    out.write(reinterpret_cast<const char*>(music.data()), static_cast<std::streamsize>(music.size()));
    out.close();
    if (music.empty() || !out)
    {
        error = "cannot write " + base + Music;
        return false;
    }
    // Two seconds each, over the first two seconds of the music, in the
    // size and bit rate of the race videos they are joined to.
    const std::vector<std::uint8_t> clipMusic = MakeMusic(2.0);
    for (const char* clip : {Intro, Outro})
    {
        Fm3::WmfMixedEncoder encoder;
        std::string reason;
        const std::vector<std::uint8_t>& shown = clip == Intro ? introPicture : outroPicture;
        if (!Encode(encoder, base + clip, ClipWidth, ClipHeight, ClipBitRate, 50, clipMusic, &reason, shown))
        {
            error = "cannot encode " + base + clip + (reason.empty() ? "" : ": " + reason);
            return false;
        }
    }
    return true;
}

} // namespace DemoData
