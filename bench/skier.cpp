// A skier on the generated demo track.
//
// BM_SkierStep: one StepPhysics of a skier skiing straight down the track at
// speed (the world step with the controller, the ragdoll of 16 parts, the
// binding and the skier's bookkeeping after the step); a race re-simulates
// several skiers 100 steps a second of race time and validation far faster,
// so the budget is 250 microseconds a step.
// BM_SkierTrainingRunStep: every whole step of the scripted 2-minute training
// run (world step with rig, controller, ragdoll, the race rules and the
// track's boxes; turns, tucks, braking, jumps and a fall with its reset),
// timed one by one; the counters give the mean of the steps while skiing and
// of those while fallen apart, in processor time of the thread, less what
// reading that time costs (counter clock_us). Budget 50 microseconds a step.
// BM_SkierSetUp: a new run's skier made from the skier scene: the copy of
// the scene, the rig, the track-side boxes and the placement at the start;
// done once per racer while a race loads, budget 20 ms.
// BM_SkierReplay: the re-simulation of the recorded 2-minute training run
// (about 12,000 steps, with the race rules and the state records checked
// every 500 steps), as the server's validation does it; at least 200 times
// real time, so the budget is 600 ms a run.
#include "engine/foundation/object/Main.h"
#include "game/physics/controller/SkierController.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/world/PhysicsWorld.h"
#include "tools/demodata/run/DemoRun.h"
#include "game/physics/skier/Skier.h"
#include "tools/demodata/skier/DemoAvatarSettings.h"
#include "tools/demodata/run/DemoRaceMode.h"
#include "tools/demodata/skier/SkierSceneBuilder.h"
#include "tools/demodata/track/TrackSceneBuilder.h"
#include "tools/demodata/run/TrainingPilot.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include <time.h>

namespace
{

using namespace Fm3;

struct Race
{
    // The demo's track, or the training run's slope.
    explicit Race(bool training = false)
    {
        static const bool initialised = [] {
            Main::Initialize();
            return true;
        }();
        (void)initialised;
        DemoData::TrackScene scene =
            DemoData::TrackSceneBuilder::Build(training ? DemoData::TrainingPilot::Layout() : DemoData::TrackLayout());
        raceMode = std::make_unique<DemoData::DemoRaceMode>(
            scene.root.Get(), scene.curves, training ? DemoData::TrainingPilot::Track() : DemoData::TrackConfig(), 0);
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

// The processor time of this thread: the steps are timed one by one, and
// on a busy machine the wall clock would count other programs' time too.
double ThreadNanoseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

// What reading the thread's processor time twice in a row costs, in
// nanoseconds (the mean of many pairs): each step's measurement holds it
// once, and a step's figure is given without it.
double ClockCostNs()
{
    static const double cost = [] {
        constexpr int Pairs = 2000;
        double sum = 0.0;
        for (int i = 0; i < Pairs; ++i)
        {
            const double begin = ThreadNanoseconds();
            sum += ThreadNanoseconds() - begin;
        }
        return sum / Pairs;
    }();
    return cost;
}

// The longest a scripted run may take, in steps.
constexpr int MostSteps = 18000;

// Runs the training script live until the run ends, calling onStep with
// whether the skier was down before the step and the step's nanoseconds.
template <typename OnStep>
void RunTraining(Race& race, Skier& skier, OnStep onStep)
{
    race.raceMode->raceClock = 0.0;
    skier.StartPhysics();
    DemoData::TrainingPilot pilot;
    const double clockCost = ClockCostNs();
    for (int step = 0; step < MostSteps && skier.GetRecord()->mStatus == RaceData::Running; ++step)
    {
        pilot.Steer(step / 100.0, skier);
        const bool fallen = skier.GetController()->GetState() == ControllerState::Fallen;
        const double begin = ThreadNanoseconds();
        skier.StepPhysics();
        onStep(fallen, ThreadNanoseconds() - begin - clockCost);
        DeleteEvents(*race.raceMode);
    }
}

void BM_SkierTrainingRunStep(benchmark::State& state)
{
    Race race(true);
    double skiingNs = 0.0;
    double fallenNs = 0.0;
    std::int64_t skiing = 0;
    std::int64_t fallen = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Skier> skier = race.NewSkier();
        state.ResumeTiming();
        RunTraining(race, *skier, [&](bool down, double ns) {
            (down ? fallenNs : skiingNs) += ns;
            ++(down ? fallen : skiing);
        });
        state.PauseTiming();
        skier.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(skiing + fallen);
    state.counters["step_us"] = (skiingNs + fallenNs) / 1000.0 / static_cast<double>(skiing + fallen);
    state.counters["skiing_us"] = skiing > 0 ? skiingNs / 1000.0 / static_cast<double>(skiing) : 0.0;
    state.counters["fallen_us"] = fallen > 0 ? fallenNs / 1000.0 / static_cast<double>(fallen) : 0.0;
    state.counters["fallen_steps"] = static_cast<double>(fallen) / static_cast<double>(state.iterations());
    state.counters["clock_us"] = ClockCostNs() / 1000.0;
}
BENCHMARK(BM_SkierTrainingRunStep)->Unit(benchmark::kMillisecond);

void BM_SkierReplay(benchmark::State& state)
{
    Race race(true);
    std::unique_ptr<Skier> live = race.NewSkier();
    RunTraining(race, *live, [](bool, double) {});
    RaceData* record = live->GetRecord();
    std::int64_t steps = 0;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<Skier> replay = std::make_unique<Skier>(race.raceMode.get(), record, false);
        replay->StartPhysics();
        state.ResumeTiming();
        int step = 0;
        for (; step < MostSteps && replay->GetRecord()->mStatus == RaceData::Running; ++step)
            replay->StepPhysics();
        steps += step;
        state.PauseTiming();
        DeleteEvents(*race.raceMode);
        replay.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(steps);
    state.counters["steps"] = static_cast<double>(steps) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_SkierReplay)->Unit(benchmark::kMillisecond);

} // namespace
