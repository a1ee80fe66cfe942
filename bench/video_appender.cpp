// Joining three recordings of 30 s at 640 x 480 (2048 kbit/s video made by
// our encoder over looped music) into one file, without decoding:
// - BM_WmvAppenderAppend: WmvAppender::Append with the first and last
//   inputs in memory and the middle one a file, as the recorder joins them;
// - BM_FfmpegConcatCopy: the ffmpeg program's concat demuxer copying the
//   packets of the same three files, process start included.
// Both report the seconds of video joined per second of wall-clock time.
#include "engine/platform/video/MemoryStream.h"
#include "engine/platform/video/WmfMixedEncoder.h"
#include "engine/platform/video/WmvAppender.h"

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
constexpr int Seconds = 30;
constexpr int Inputs = 3;

// The first call makes the directory and the static keeps its path, so the music, the inputs, the
// list file and both outputs of this process land in one place. If mkdtemp returns null, /tmp
// itself is used.
std::string WorkDirectory()
{
    static std::string directory;
    if (directory.empty())
    {
        // mkdtemp writes over the six X in place, so this must be a writable array. The pointer it
        // returns leads into that array, hence the copy into the string before the block ends.
        char pattern[] = "/tmp/benchappendXXXXXX";
        const char* made = mkdtemp(pattern);
        directory = made != nullptr ? made : "/tmp";
    }
    return directory;
}

std::string InputPath(int n)
{
    return WorkDirectory() + "/input" + std::to_string(n) + ".wmv";
}

std::vector<std::uint8_t> ReadAll(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// Fills rows of 3 bytes a pixel with no padding, 1920 bytes a row and 921,600 in all. The number
// shifts the pattern, so successive pictures differ and the encoder has motion to code.
std::vector<std::uint8_t> Picture(int number)
{
    std::vector<std::uint8_t> pixels(static_cast<std::size_t>(3 * Width * Height));
    for (int y = 0; y < Height; ++y)
    {
        for (int x = 0; x < Width; ++x)
        {
            std::uint8_t* p = &pixels[static_cast<std::size_t>(3 * (y * Width + x))];
            // The sine keeps this between 28 and 228, so the cast cannot wrap.
            p[0] = static_cast<std::uint8_t>(128 + 100 * std::sin((x + number * 4) / 40.0));
            // Integer division: row 0 gives 0 and row 479 gives 254.
            p[1] = static_cast<std::uint8_t>(y * 255 / Height);
            p[2] = static_cast<std::uint8_t>((x + y + number) & 0xFF);
        }
    }
    return pixels;
}

// The three inputs, encoded once: true when they exist.
bool MakeInputs()
{
    // -1 means not tried yet, 0 failed, 1 made. Both benchmarks call this, and the second one gets
    // the stored answer.
    static int made = -1;
    if (made >= 0)
        return made == 1;
    // Set before the work starts, so that each early return below leaves a failure on record and
    // the encoding is not tried again.
    made = 0;
    const std::string musicPath = WorkDirectory() + "/music.wma";
    const std::string command = "ffmpeg -v error -y -f lavfi -i sine=frequency=440:duration=7 -c:a wmav2 "
                                "-b:a 64k -f asf '" + musicPath + "'";
    if (std::system(command.c_str()) != 0)
        return false;
    const std::vector<std::uint8_t> music = ReadAll(musicPath);
    std::vector<std::vector<std::uint8_t>> pictures;
    // 25 pictures are enough for any length, because the frame loop below takes its index modulo
    // 25.
    for (int n = 0; n < 25; ++n)
        pictures.push_back(Picture(n));
    for (int input = 0; input < Inputs; ++input)
    {
        IStream* source = nullptr;
        CreateMemoryStream(music.data(), static_cast<std::int32_t>(music.size()), &source);
        const std::u16string name = MediaTextFromUtf8(InputPath(input).c_str());
        WmfMixedEncoder encoder;
        encoder.SetSize(Width, Height);
        encoder.SetBitRate(2048000);
        encoder.SetOutputFileName(name.c_str());
        encoder.SetAudioSource(source);
        // The codec names it prints stay off the report.
        std::fflush(stdout);
        // The encoder writes to descriptor 1, so the descriptor itself is turned to /dev/null and
        // a copy kept to restore it. The flush before this sends text already buffered to the real
        // output; the one after BeginWriting empties the encoder's text into /dev/null before the
        // output comes back.
        const int saved = dup(STDOUT_FILENO);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, STDOUT_FILENO);
        bool written = encoder.BeginWriting();
        std::fflush(stdout);
        dup2(saved, STDOUT_FILENO);
        close(null);
        close(saved);
        // 750 frames an input. Input 0 starts at picture 0, input 1 at 8 and input 2 at 16, so the
        // three files differ. The first failed write ends the loop, and a failed BeginWriting
        // keeps it from starting; Stop and Release run in either case.
        for (int frame = 0; written && frame < Seconds * 25; ++frame)
            written = encoder.WriteFrame(pictures[static_cast<std::size_t>((frame + 8 * input) % 25)].data());
        encoder.Stop();
        source->Release();
        if (!written)
            return false;
    }
    made = 1;
    return true;
}

void BM_WmvAppenderAppend(benchmark::State& state)
{
    if (!MakeInputs())
    {
        state.SkipWithError("the inputs could not be made");
        return;
    }
    // The intro and outro are held in memory, the recording is a file.
    const std::vector<std::uint8_t> intro = ReadAll(InputPath(0));
    const std::vector<std::uint8_t> outro = ReadAll(InputPath(2));
    const std::u16string recording = MediaTextFromUtf8(InputPath(1).c_str());
    const std::u16string output = MediaTextFromUtf8((WorkDirectory() + "/joined.wmv").c_str());
    for (auto _ : state)
    {
        // A new appender each time, so the timing covers handing over the inputs as well as the
        // joining. Reading the first and last input into memory happens before the loop.
        WmvAppender appender;
        appender.AddMemory(intro.data(), static_cast<std::int32_t>(intro.size()));
        appender.AddFile(recording.c_str());
        appender.AddMemory(outro.data(), static_cast<std::int32_t>(outro.size()));
        appender.SetOutputFileName(output.c_str());
        if (!appender.Append())
        {
            state.SkipWithError("Append failed");
            break;
        }
    }
    // The rate flag multiplies by the iterations and divides by the elapsed time: 90 s of video
    // joined in 0.5 s an iteration reports 180.
    state.counters["video_seconds_per_second"] =
        benchmark::Counter(static_cast<double>(Inputs * Seconds), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_WmvAppenderAppend)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_FfmpegConcatCopy(benchmark::State& state)
{
    if (!MakeInputs())
    {
        state.SkipWithError("the inputs could not be made");
        return;
    }
    // The concat demuxer reads its inputs from this list, in line order. The inner block closes
    // the stream, so the text is on disk before ffmpeg opens it.
    const std::string list = WorkDirectory() + "/inputs.txt";
    {
        std::ofstream file(list);
        for (int input = 0; input < Inputs; ++input)
            file << "file '" << InputPath(input) << "'\n";
    }
    // The list holds absolute paths, which the demuxer refuses without -safe 0.
    const std::string command =
        "ffmpeg -v error -y -f concat -safe 0 -i '" + list + "' -c copy -f asf '" + WorkDirectory() + "/ffmpeg.wmv'";
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("ffmpeg failed");
            break;
        }
    }
    state.counters["video_seconds_per_second"] =
        benchmark::Counter(static_cast<double>(Inputs * Seconds), benchmark::Counter::kIsIterationInvariantRate);
}
// Wall-clock time is needed here, as the work is done in a child process whose processor time the
// benchmark's own thread does not show.
BENCHMARK(BM_FfmpegConcatCopy)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
