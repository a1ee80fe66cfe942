// One frame of the race mode: the clock, the agreed steps of 6 racers that
// each take 10 steps, their visual updates and opacities, the cameras, sky,
// sounds and vegetation, then the drawing of sky, scene and GUI on the null
// renderer. The racers' own physics is left out (each step is a counter), so
// the figure is the race mode's own cost. Budget: 0.1 ms per frame and no
// heap allocation once the first frames have run.
#include "tests/engine/runtime/SystemDoubles.h"

#include "engine/runtime/startup/CommandLine.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/render/NullRenderer.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/core/RaceMode.h"
#include "game/terrain/grid/VegetationGrid.h"

#include "bench/CountedAllocations.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

namespace
{

constexpr int Racers = 6;
constexpr int StepsPerFrame = 10;
constexpr double FrameTime = 0.1;

// A racer that needs 10 steps every frame and keeps a camera.
class CountingRacer : public Fm3::Avatar
{
public:
    CountingRacer(RaceModeInterface* mode, float x) : Avatar(mode), camera(new Fm3::PerspectiveCamera)
    {
        ownRecord = new RaceData;
        ownRecord->mStatus = RaceData::Running;
        position = Fm3::Vector3f(x, 0.0f, 0.0f);
    }

    void SetInput(int, std::uint8_t) override {}
    void StartPhysics() override {}
    int GetStepForTime(double) override { return StepsPerFrame; }
    void StepPhysics() override { ++steps; }
    void Update(double t) override { time = t; }
    void Reset(const Fm3::Matrix3f&, const Fm3::Vector3f&) override {}
    int GetSpeed() override { return 0; }
    Fm3::Vector3f GetVelocity() override { return Fm3::Vector3f(0.0f, 0.0f, 0.0f); }
    void SetOpacity(float a) override { opacity = a; }
    void SetSoundVolume(float) override {}
    void PauseSounds(bool) override {}
    bool HasPhysics() override { return true; }
    void UpdateRules(const Fm3::Vector3f&, const Fm3::Vector3f&, double, double) override {}
    Fm3::Camera* GetCamera() override { return camera; }
    Fm3::Camera* GetSecondaryCamera() override { return camera; }

    long steps = 0;
    float opacity = 1.0f;
    Fm3::Pointer<Fm3::Camera> camera;
};

class BenchRaceMode : public RaceMode
{
public:
    void EnterFirstState() override {}
};

struct RaceFrame
{
    SystemDoubles::Journal journal;
    Fm3::CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    SystemDoubles::TestApplication application{&journal};
    SystemDoubles::TestSystem system{&journal};
    Fm3::NullRenderer renderer{nullptr};
    std::unique_ptr<BenchRaceMode> mode;

    RaceFrame()
    {
        system.Startup(new SystemDoubles::MemoryFileIO, commandLine, nullptr, nullptr, &application);
        system.renderer = &renderer;
        mode = std::make_unique<BenchRaceMode>();
        mode->sceneRoot = new Fm3::Node;
        mode->mpSkybox = new Fm3::Node;
        mode->mpSounds = new Fm3::Node;
        mode->mpDynamicFlags = new Fm3::Node;
        mode->mpWorldLight = new Fm3::Light;
        mode->mpVegetationGrid = new Fm3::VegetationGrid;
        for (int i = 0; i < Racers; ++i)
            mode->AddAvatar(new CountingRacer(mode.get(), 2.0f * static_cast<float>(i)));
        mode->SetFocusAvatar(mode->GetAvatar(0));
        for (int i = 0; i < 10; ++i)
            Frame();
    }
    ~RaceFrame()
    {
        mode.reset();
        system.renderer = nullptr;
    }

    void Frame()
    {
        mode->Update(FrameTime);
        mode->Draw();
        // The histories grow beyond their first 10000 values; a race that
        // long empties them when its racing state is entered again.
        if (mode->GetFrameTimes().GetQuantity() > 9000)
        {
            mode->GetFrameTimes().SetQuantity(0);
            mode->GetStepTimes().SetQuantity(0);
        }
    }
};

void BM_RaceModeFrame(benchmark::State& state)
{
    RaceFrame frame;
    const long before = allocations.load();
    for (auto _ : state)
        frame.Frame();
    const long made = allocations.load() - before;
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    state.counters["steps_per_racer_per_frame"] = static_cast<double>(
        static_cast<CountingRacer*>(frame.mode->GetAvatar(0))->steps / (state.iterations() + 10));
    if (made != 0)
        state.SkipWithError("heap allocations in the steady state");
}
BENCHMARK(BM_RaceModeFrame);

} // namespace
