// The sound renderer's frame update with 1000 bound channels, 200 of them
// playing in 3-D, on the recording back end of the tests: the frames between
// two ticks (requests and timeouts only) and the frames at a tick (finish
// checks and 3-D positions of every playing channel). Counts the heap
// allocations of the measured frames; the steady state has none.
#include "tests/engine/services/sound/RecordingSoundBackEnd.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/services/files/FileIO.h"
#include "engine/services/sound/Channel3d.h"
#include "engine/services/sound/Listener.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundCreation.h"
#include "engine/services/sound/SoundLoaderFactory.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

// The replaced operators below pair malloc with free; the compiler, seeing
// them inlined at the new and delete expressions of this file, takes that
// for a mismatch.
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

namespace
{

std::atomic<long> allocations{0};

} // namespace

void* operator new(std::size_t size)
{
    allocations.fetch_add(1, std::memory_order_relaxed);
    if (void* block = std::malloc(size ? size : 1))
        return block;
    throw std::bad_alloc();
}

void operator delete(void* block) noexcept
{
    std::free(block);
}

void operator delete(void* block, std::size_t) noexcept
{
    std::free(block);
}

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
        for (int s = 0; s < Sources; ++s)
        {
            samples.push_back(
                Fm3::CreateSoundSample(renderer.get(), Fm3::String(("sound" + std::to_string(s) + ".wav").c_str())));
            for (int c = 0; c < ChannelsPerSource; ++c)
            {
                Fm3::Pointer<Fm3::Channel3d> channel(new Fm3::Channel3d(samples.back()));
                channel->loop = true;
                if (c < PlayingPerSource)
                    channel->request = Fm3::Channel::RequestPlay;
                renderer->BindChannel(channel);
                channels.push_back(channel);
            }
        }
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

} // namespace
