// A skier on the generated demo track.
//
// BM_SkierStep: one StepPhysics of a skier skiing straight down the track at
// speed (the world step with the controller, the ragdoll of 16 parts, the
// binding and the skier's bookkeeping after the step); a race re-simulates
// several skiers 100 steps a second of race time and validation far faster,
// so the budget is 250 microseconds a step.
// BM_SkierSetUp: a new run's skier made from the skier scene: the copy of
// the scene, the rig, the track-side boxes and the placement at the start;
// done once per racer while a race loads, budget 20 ms.
// BM_SkierReplay: the re-simulation of a recorded 2-minute run (12,000
// steps: turns, tucks, braking and jumps, with the race rules and the state
// records checked every 500 steps), as the server's validation does it; at
// least 200 times real time, so the budget is 600 ms a run.
#include "engine/foundation/object/Main.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/world/PhysicsWorld.h"
#include "tools/demodata/DemoRun.h"
#include "game/physics/skier/Skier.h"
#include "tools/demodata/DemoAvatarSettings.h"
#include "tools/demodata/DemoRaceMode.h"
#include "tools/demodata/SkierSceneBuilder.h"
#include "tools/demodata/TrackSceneBuilder.h"

#include <benchmark/benchmark.h>

#include <memory>

namespace
{

using namespace Fm3;

struct Race
{
    Race()
    {
        static const bool initialised = [] {
            Main::Initialize();
            return true;
        }();
        (void)initialised;
        DemoData::TrackScene scene = DemoData::TrackSceneBuilder::Build();
        raceMode = std::make_unique<DemoData::DemoRaceMode>(scene.root.Get(), scene.curves, DemoData::TrackConfig(), 0);
        settings = std::make_unique<DemoData::DemoAvatarSettings>(DemoData::SkierSceneBuilder::Build().Get(),
                                                                  DemoData::SkierSceneBuilder::BuildClips());
        settings->Install();
        player = new PlayerData;
    }

    std::unique_ptr<Skier> NewSkier() { return std::make_unique<Skier>(raceMode.get(), player.Get(), 1, 0, 0, 1, 0); }

    std::unique_ptr<DemoData::DemoRaceMode> raceMode;
    std::unique_ptr<DemoData::DemoAvatarSettings> settings;
    Pointer<PlayerData> player;
};

void BM_SkierStep(benchmark::State& state)
{
    Race race;
    std::unique_ptr<Skier> skier = race.NewSkier();
    skier->Update(0.0);
    race.raceMode->raceClock = 0.02;
    skier->StartPhysics();
    skier->Update(0.02);
    // Past the push-off, at speed.
    for (int i = 0; i < 300; ++i)
        skier->StepPhysics();
    int steps = 0;
    for (auto _ : state)
    {
        skier->StepPhysics();
        if (++steps == 2000)
        {
            // Back to the top before the track runs out.
            state.PauseTiming();
            skier = race.NewSkier();
            skier->Update(0.0);
            skier->StartPhysics();
            skier->Update(0.02);
            for (int i = 0; i < 300; ++i)
                skier->StepPhysics();
            steps = 0;
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SkierStep)->Unit(benchmark::kMicrosecond);

void BM_SkierSetUp(benchmark::State& state)
{
    Race race;
    for (auto _ : state)
    {
        std::unique_ptr<Skier> skier = race.NewSkier();
        benchmark::DoNotOptimize(skier.get());
    }
}
BENCHMARK(BM_SkierSetUp)->Unit(benchmark::kMillisecond);

void DeleteEvents(DemoData::DemoRaceMode& raceMode)
{
    Array<Event*> events = raceMode.TakeEvents();
    for (int i = 0; i < events.GetQuantity(); ++i)
        delete events[i];
}

void BM_SkierReplay(benchmark::State& state)
{
    constexpr int Steps = 12000;
    Race race;
    std::unique_ptr<Skier> live = race.NewSkier();
    race.raceMode->raceClock = 0.0;
    live->StartPhysics();
    const std::vector<DemoData::ScriptedInput> script = DemoData::DemoRun::RecordScript(Steps / 100.0);
    std::size_t next = 0;
    for (int step = 0; step < Steps && live->GetRecord()->mStatus == RaceData::Running; ++step)
    {
        while (next < script.size() && script[next].time <= step / 100.0)
        {
            live->SetInput(script[next].type, script[next].value);
            ++next;
        }
        live->StepPhysics();
        DeleteEvents(*race.raceMode);
    }
    RaceData* record = live->GetRecord();
    std::int64_t steps = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Skier> replay = std::make_unique<Skier>(race.raceMode.get(), record, false);
        replay->StartPhysics();
        state.ResumeTiming();
        int step = 0;
        for (; step < Steps && replay->GetRecord()->mStatus == RaceData::Running; ++step)
            replay->StepPhysics();
        steps += step;
        state.PauseTiming();
        DeleteEvents(*race.raceMode);
        replay.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(steps);
}
BENCHMARK(BM_SkierReplay)->Unit(benchmark::kMillisecond);

} // namespace
