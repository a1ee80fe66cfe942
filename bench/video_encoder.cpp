// Encoding rendered frames into a video file at 640 x 480, 2048 kbit/s,
// 50 frames (2 s) a run over music of one second made by the ffmpeg
// command line:
// - BM_WmfMixedEncoderWriteFrame: WmfMixedEncoder::WriteFrame, each frame
//   copied, converted, encoded and muxed with the music's audio.
// - BM_FfmpegCommandLine: the ffmpeg program encoding the same raw frames
//   (bottom-up BGR, flipped) to wmv2 in ASF, process start included.
// Both report frames per second of wall-clock time.
#include "engine/platform/video/MemoryStream.h"
#include "engine/platform/video/WmfMixedEncoder.h"

#include "compat/media/MediaText.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace
{

using namespace Fm3;

constexpr int Width = 640;
constexpr int Height = 480;
constexpr int Frames = 50;

// Made on the first call and kept in the static, so that the music, the raw frames and both output
// files share one directory. /tmp stands in when mkdtemp returns null.
std::string WorkDirectory()
{
    static std::string directory;
    if (directory.empty())
    {
        char pattern[] = "/tmp/benchvideoXXXXXX";
        const char* made = mkdtemp(pattern);
        directory = made != nullptr ? made : "/tmp";
    }
    return directory;
}

// One picture of 921,600 bytes, 3 bytes a pixel and rows packed without padding, which is also the
// layout the raw video input of ffmpeg expects. The number moves the wave by 4 pixels and the
// diagonal ramp by 1.
std::vector<std::uint8_t> Frame(int number)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(3 * Width * Height));
    for (int y = 0; y < Height; ++y)
    {
        for (int x = 0; x < Width; ++x)
        {
            std::uint8_t* p = &pixels[static_cast<std::size_t>(3 * (y * Width + x))];
            p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + number * 4) / 40.0));
            p[1] = static_cast<std::uint8_t>(y * 255 / Height);
            // The mask makes the ramp start again at 0 after 255.
            p[2] = static_cast<std::uint8_t>((x + y + number) & 0xFF);
        }
    }
    return pixels;
}

// Built on the first call and then shared, so both benchmarks encode the very same 50 pictures,
// about 46 MB held until the program ends.
const std::vector<std::vector<std::uint8_t>>& Pictures()
{
    static std::vector<std::vector<std::uint8_t>> pictures;
    if (pictures.empty())
    {
        for (int n = 0; n < Frames; ++n)
            pictures.push_back(Frame(n));
    }
    return pictures;
}

// Empty when ffmpeg fails, which the caller has to check. Emptiness is also the mark for not made
// yet, so a later call after a failure tries again.
const std::vector<std::uint8_t>& Music()
{
    static std::vector<std::uint8_t> music;
    if (music.empty())
    {
        const std::string path = WorkDirectory() + "/music.wma";
        const std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=1 -c:a wmav2 "
                                    "-b:a 64k -f asf '" + path + "'";
        if (std::system(command.c_str()) == 0)
        {
            std::ifstream file(path, std::ios::binary);
            music.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        }
    }
    return music;
}

// BeginWriting with the codec names it prints kept off the report.
bool BeginQuietly(WmfMixedEncoder& encoder)
{
    // The order matters: flush what is already buffered to the real output, swap descriptor 1 for
    // /dev/null, run, flush the encoder's text while it still goes to /dev/null, and only then
    // swap back.
    std::fflush(stdout);
    const int saved = dup(STDOUT_FILENO);
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    const bool begun = encoder.BeginWriting();
    std::fflush(stdout);
    dup2(saved, STDOUT_FILENO);
    close(null);
    close(saved);
    return begun;
}

void BM_WmfMixedEncoderWriteFrame(benchmark::State& state)
{
    const std::vector<std::uint8_t>& music = Music();
    if (music.empty())
    {
        state.SkipWithError("the music could not be made (ffmpeg)");
        return;
    }
    const std::u16string output = MediaTextFromUtf8((WorkDirectory() + "/main.wmv").c_str());
    for (auto _ : state)
    {
        // Stream and encoder are made anew in each iteration, so every run reads the music from
        // its start and writes a complete file over the one before.
        IStream* source = nullptr;
        CreateMemoryStream(music.data(), static_cast<std::int32_t>(music.size()), &source);
        WmfMixedEncoder encoder;
        encoder.SetSize(Width, Height);
        encoder.SetBitRate(2048000);
        encoder.SetOutputFileName(output.c_str());
        encoder.SetAudioSource(source);
        const bool begun = BeginQuietly(encoder);
        if (!begun)
        {
            state.SkipWithError("BeginWriting failed");
            // The break skips the Release at the end of the loop body, so the reference is given
            // back here.
            source->Release();
            break;
        }
        for (const std::vector<std::uint8_t>& picture : Pictures())
            encoder.WriteFrame(picture.data());
        // Stop is inside the timed loop, so finishing the file counts towards the frame rate. The
        // stream reference is dropped only afterwards.
        encoder.Stop();
        source->Release();
    }
    // 50 frames times the iterations over the elapsed time: an iteration of 0.25 s reports 200.
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(Frames), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WmfMixedEncoderWriteFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegCommandLine(benchmark::State& state)
{
    // The frames are written one after another with no header, before the timed loop, so the cost
    // of making this file stays out of the figure. The inner block closes it before ffmpeg reads
    // it.
    const std::string raw = WorkDirectory() + "/frames.bgr";
    {
        std::ofstream file(raw, std::ios::binary);
        for (const std::vector<std::uint8_t>& picture : Pictures())
            file.write(reinterpret_cast<const char*>(picture.data()), static_cast<std::streamsize>(picture.size()));
    }
    // Raw video says nothing about itself, so size, pixel format and rate must stand before -i.
    // From 640x480 in bgr24 ffmpeg knows that a frame ends every 921,600 bytes, and at 25 a second
    // the 50 frames last 2 s.
    const std::string command = "ffmpeg -v error -y -f rawvideo -pix_fmt bgr24 -s " + std::to_string(Width) + "x" +
                                std::to_string(Height) + " -r 25 -i '" + raw +
                                "' -vf vflip -c:v wmv2 -b:v 2048k -f asf '" + WorkDirectory() + "/ffmpeg.wmv'";
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(Frames), benchmark::Counter::kIsIterationInvariantRate);
}
// Measured by the wall clock, because the encoding runs in a child process.
BENCHMARK(BM_FfmpegCommandLine)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
