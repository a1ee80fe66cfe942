// Mixing 32 channels at once into a WAV file at 44.1 kHz stereo: 16 OGG
// Vorbis and 16 WAV samples of two seconds each, all playing together:
// - BM_SoundMixer: our mixer on the WAV device rendered on demand, every
//   sample decoded from its file image, a channel of each played, two
//   seconds mixed and written.
// - BM_SoxMix: the sox program mixing the same files (sox -m), process
//   start included.
// Both report the real-time factor: seconds of sound made per second of
// wall-clock time.
#include "compat/sound/SoundLibrary.h"
#include "compat/sound/SoundMixer.h"

#include <benchmark/benchmark.h>
#include <sndfile.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

namespace
{

using namespace Fm3;

constexpr int Rate = 44100;
constexpr int Inputs = 32;
constexpr double Seconds = 2.0;

std::string WorkDirectory()
{
    static std::string directory;
    if (directory.empty())
    {
        char pattern[] = "/tmp/fm-bench-sound-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        directory = made ? made : "/tmp";
    }
    return directory;
}

std::string InputPath(int i)
{
    char name[32];
    std::snprintf(name, sizeof(name), "/input%d.%s", i, i % 2 ? "ogg" : "wav");
    std::string path = WorkDirectory();
    path.append(name);
    return path;
}

// The inputs: a chord of tones, one per file, a little apart in pitch.
const std::vector<std::string>& Inputs32()
{
    static std::vector<std::string> images;
    if (!images.empty())
        return images;
    const int frames = static_cast<int>(Seconds * Rate);
    std::vector<float> data(static_cast<std::size_t>(frames) * 2);
    for (int i = 0; i < Inputs; ++i)
    {
        const double hertz = 110.0 * std::pow(2.0, i / 12.0);
        for (int f = 0; f < frames; ++f)
        {
            const float value = 0.5f * static_cast<float>(std::sin(2.0 * M_PI * hertz * f / Rate));
            data[static_cast<std::size_t>(2 * f)] = value;
            data[static_cast<std::size_t>(2 * f + 1)] = value * 0.5f;
        }
        SF_INFO info = {};
        info.samplerate = Rate;
        info.channels = 2;
        info.format = i % 2 ? SF_FORMAT_OGG | SF_FORMAT_VORBIS : SF_FORMAT_WAV | SF_FORMAT_PCM_16;
        SNDFILE* file = sf_open(InputPath(i).c_str(), SFM_WRITE, &info);
        if (!file)
            std::abort();
        sf_writef_float(file, data.data(), frames);
        sf_close(file);
        std::ifstream in(InputPath(i), std::ios::binary);
        images.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return images;
}

void BM_SoundMixer(benchmark::State& state)
{
    const std::vector<std::string>& images = Inputs32();
    const std::string output = std::string(WorkDirectory()).append("/mixed.wav");
    SoundMixer::UseWaveFile(output, true);
    for (auto _ : state)
    {
        if (!BASS_Init(-1, Rate, 0, nullptr, nullptr))
        {
            state.SkipWithError("the mixer did not open");
            break;
        }
        for (const std::string& image : images)
        {
            const SoundHandle sample = BASS_SampleLoad(true, image.data(), 0, static_cast<std::uint32_t>(image.size()),
                                                       1, SoundSampleSoftware);
            BASS_ChannelPlay(BASS_SampleGetChannel(sample, true), true);
        }
        SoundMixer::Instance().Render(static_cast<int>(Seconds * Rate));
        BASS_Free();
    }
    SoundMixer::UseWaveFile("", false);
    state.counters["realtime"] = benchmark::Counter(Seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SoundMixer)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_SoxMix(benchmark::State& state)
{
    Inputs32();
    std::string command = "sox -m";
    for (int i = 0; i < Inputs; ++i)
        command.append(" ").append(InputPath(i));
    command.append(" -b 16 ").append(WorkDirectory()).append("/sox.wav 2>/dev/null");
    for (auto _ : state)
    {
        if (std::system(command.c_str()) != 0)
        {
            state.SkipWithError("sox failed (is it installed?)");
            break;
        }
    }
    state.counters["realtime"] = benchmark::Counter(Seconds, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_SoxMix)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
