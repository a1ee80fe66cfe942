// The sound renderer's frame update with 1000 bound channels, 200 of them
// playing in 3-D, on the recording back end of the tests: the frames between
// two ticks (requests and timeouts only) and the frames at a tick (finish
// checks and 3-D positions of every playing channel). Then the same scene on
// the stereo back end, whose ticks also work out every playing channel's
// volume and pan in software, with the listener moving at every tick; its
// output is the mixer's WAV file, rendered on demand, so nothing is mixed.
// Counts the heap allocations of the measured frames; the steady state has
// none.
#include "tests/engine/services/sound/RecordingSoundBackEnd.h"

#include "compat/sound/SoundMixer.h"
#include "engine/foundation/core/SystemCalls.h"
#include "engine/platform/sound/BassStereoRenderer.h"
#include "engine/services/files/FileIO.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/Listener.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundCreation.h"
#include "engine/services/sound/SoundLoaderFactory.h"

#include "bench/CountedAllocations.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{

constexpr int Sources = 100;
constexpr int ChannelsPerSource = 10;
constexpr int PlayingPerSource = 2;

// Every sound file is a second of silence.
class SilentFiles : public Fm3::FileIO
{
public:
    bool Load(const Fm3::String&, char*& data, int& length) override
    {
        length = 1000;
        data = static_cast<char*>(Fm3::SystemCalls::Allocate(1000));
        return true;
    }
};

// Every sound file is a tenth of a second of 16-bit mono silence at
// 22,050 Hz, as a WAV file the stereo back end can decode.
class SilentWaveFiles : public Fm3::FileIO
{
public:
    bool Load(const Fm3::String&, char*& data, int& length) override
    {
        constexpr std::uint32_t Bytes = 2205 * 2;
        // "RIFF", its size, "WAVE", "fmt ", 16 bytes of format: PCM and one
        // channel, the rate, bytes a second, bytes a frame and bits a
        // sample; "data" and its size.
        const std::uint32_t fields[] = {0x46464952u, 36 + Bytes, 0x45564157u, 0x20746d66u, 16,
                                        1u | (1u << 16), 22050, 22050 * 2, 2u | (16u << 16), 0x61746164u, Bytes};
        length = static_cast<int>(sizeof fields + Bytes);
        data = static_cast<char*>(Fm3::SystemCalls::Allocate(static_cast<std::size_t>(length)));
        // Each field little-endian, as the file has it.
        for (std::size_t i = 0; i < sizeof fields / sizeof fields[0]; ++i)
            for (int b = 0; b < 4; ++b)
                data[4 * i + static_cast<std::size_t>(b)] = static_cast<char>((fields[i] >> (8 * b)) & 0xFF);
        std::memset(data + sizeof fields, 0, Bytes);
        return true;
    }
};

// Every source's sample and its looping channels, the first few of each
// asked to play; spread, the sources stand on a grid around the origin.
void BindChannels(Fm3::SoundRenderer* renderer, std::vector<Fm3::Pointer<Fm3::Sample>>& samples,
                  std::vector<Fm3::Pointer<Fm3::Channel3d>>& channels, bool spread)
{
    for (int s = 0; s < Sources; ++s)
    {
        samples.push_back(
            Fm3::CreateSoundSample(renderer, Fm3::String(("sound" + std::to_string(s) + ".wav").c_str())));
        for (int c = 0; c < ChannelsPerSource; ++c)
        {
            Fm3::Pointer<Fm3::Channel3d> channel(new Fm3::Channel3d(samples.back()));
            channel->loop = true;
            if (spread)
                channel->position = Fm3::Vector3f(static_cast<float>(s % 10) * 8.0f - 40.0f, 0.0f,
                                                  static_cast<float>(s / 10) * 8.0f - 40.0f + static_cast<float>(c));
            if (c < PlayingPerSource)
                channel->request = Fm3::Channel::RequestPlay;
            renderer->BindChannel(channel);
            channels.push_back(channel);
        }
    }
}

struct Scene
{
    std::unique_ptr<SoundTesting::RecordingSoundBackEnd> renderer;
    std::vector<Fm3::Pointer<Fm3::Sample>> samples;
    std::vector<Fm3::Pointer<Fm3::Channel3d>> channels;
    double time = 0.0;

    Scene()
    {
        renderer = std::make_unique<SoundTesting::RecordingSoundBackEnd>(new Fm3::SoundLoaderFactory(new SilentFiles));
        renderer->recording = false;
        renderer->Init(-1);
        renderer->listener = new Fm3::Listener();
        BindChannels(renderer.get(), samples, channels, false);
        // Loads, starts, and a few ticks to settle.
        for (int i = 0; i < 5; ++i)
            Frame(0.25);
    }

    void Frame(double step)
    {
        time += step;
        renderer->Step(time);
    }
};

// The same scene on the stereo back end, the channels spread around the
// listener.
struct StereoScene
{
    std::unique_ptr<Fm3::BassStereoRenderer> renderer;
    std::vector<Fm3::Pointer<Fm3::Sample>> samples;
    std::vector<Fm3::Pointer<Fm3::Channel3d>> channels;
    std::string output = "/tmp/fm-bench-sound-" + std::to_string(::getpid()) + ".wav";
    double time = 0.0;

    StereoScene()
    {
        Fm3::SoundMixer::UseWaveFile(output, true);
        renderer = std::make_unique<Fm3::BassStereoRenderer>(new Fm3::SoundLoaderFactory(new SilentWaveFiles));
        renderer->Init(-1);
        renderer->listener = new Fm3::Listener();
        BindChannels(renderer.get(), samples, channels, true);
        for (int i = 0; i < 5; ++i)
            Frame(0.25);
    }

    ~StereoScene()
    {
        channels.clear();
        renderer.reset();
        Fm3::SoundMixer::UseWaveFile("", false);
        std::remove(output.c_str());
    }

    // The listener walks to and fro among the channels, a little at every
    // frame.
    void Frame(double step)
    {
        time += step;
        Fm3::Listener* heard = renderer->listener.Get();
        heard->position.x = static_cast<float>(std::fmod(time, 8.0)) - 4.0f;
        heard->positionChanged = true;
        renderer->Update(time);
    }
};

void Report(benchmark::State& state, long before)
{
    const long made = allocations.load() - before;
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (made != 0)
        state.SkipWithError("heap allocations in the steady state");
}

void BM_SoundUpdateBetweenTicks(benchmark::State& state)
{
    Scene scene;
    const long before = allocations.load();
    for (auto _ : state)
        scene.Frame(0.0);
    Report(state, before);
    state.counters["playing"] = static_cast<double>(scene.renderer->GetPlaybackChannels3d());
}
BENCHMARK(BM_SoundUpdateBetweenTicks);

void BM_SoundUpdateAtATick(benchmark::State& state)
{
    Scene scene;
    const long before = allocations.load();
    for (auto _ : state)
        scene.Frame(0.25);
    Report(state, before);
    state.counters["playing"] = static_cast<double>(scene.renderer->GetPlaybackChannels3d());
}
BENCHMARK(BM_SoundUpdateAtATick);

void BM_StereoSoundUpdateAtATick(benchmark::State& state)
{
    StereoScene scene;
    const long before = allocations.load();
    for (auto _ : state)
        scene.Frame(0.25);
    Report(state, before);
    state.counters["playing"] = static_cast<double>(scene.renderer->GetPlaybackChannels());
}
BENCHMARK(BM_StereoSoundUpdateAtATick);

} // namespace
