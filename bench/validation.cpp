// The validation mode's re-simulation of a submitted run, beside the skier
// alone re-simulating the same run.
//
// The run: the demo's training pilot on the generated slope stretched to
// 1800 m, about three minutes of race time (about 18,000 steps of 0.01 s,
// with a fall and its reset), recorded once and handed over as race-data
// text.
// BM_ValidationModeResimulation: what the validation mode does with one
// submitted run: the value read, the race data decoded and checked, the
// skier made from it, then the mode's frames of 2.0 s race time each
// (update and drawing on the null renderer) until the run stops and the
// verdict is given. The goal is at least 200 times real time on one core:
// at most 50 microseconds per 0.01 s step (counter step_us, and realtime
// the factor reached).
// BM_SkierAloneResimulation: the same run replayed by a skier on its own
// world, step by step to its end, as bench/skier.cpp's BM_SkierReplay does
// with the two-minute run: the physics' share of the mode's figure.
#include "tests/engine/runtime/SystemDoubles.h"

#include "engine/foundation/object/Main.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/scene/render/NullRenderer.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Skier.h"
#include "game/race/app/RaceHost.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/validation/ValidationMode.h"
#include "tools/demodata/run/DemoRaceMode.h"
#include "tools/demodata/run/DemoRun.h"
#include "tools/demodata/run/TrainingPilot.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/skier/DemoAvatarSettings.h"
#include "tools/demodata/skier/SkierSceneBuilder.h"
#include "tools/demodata/track/TrackSceneBuilder.h"

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int TrackId = 1;
constexpr int Credit = 4711;
// The longest run the pilot may take, in seconds.
constexpr double MostSeconds = 300.0;

// The slope and its skier, the recorded run and its text.
struct SubmittedRun
{
    DemoData::DemoDataSet data;
    Fm3::Pointer<RaceData> run;
    std::string text;

    static SubmittedRun& Get()
    {
        static SubmittedRun made;
        return made;
    }

private:
    SubmittedRun()
    {
        Fm3::Main::Initialize();
        DemoData::TrackLayout layout = DemoData::TrainingPilot::Layout();
        layout.length = 1800.0f;
        data.track.checkpoints = {450, 900, 1350, 1740};
        DemoData::TrackScene scene = DemoData::TrackSceneBuilder::Build(layout);
        data.trackRoot = scene.root;
        data.curves = scene.curves;
        data.zones = scene.zones;
        data.skierScene = DemoData::SkierSceneBuilder::Build();
        data.skierClips = DemoData::SkierSceneBuilder::BuildClips();
        DemoData::DemoRun recording(data, 0, Credit);
        DemoData::TrainingPilot pilot;
        Fm3::Skier* skier = &recording.GetSkier();
        recording.SetPilot([&pilot, skier](double time) { pilot.Steer(time, *skier); });
        recording.RunToEnd(MostSeconds, {}, 0.02, nullptr);
        run = recording.GetSkier().GetRecord();
        Fm3::String encoded;
        RaceDataText::Encode(encoded, run);
        text = encoded.GetText();
    }
};

// The game's answers for the slope.
class SlopeHost : public RaceHost
{
public:
    SlopeHost()
    {
        instance = this;
        RegisterAccessor(&Current);
    }
    ~SlopeHost() override
    {
        instance = nullptr;
        RegisterAccessor(nullptr);
    }
    bool GetTrack(int trackId, Track& track) override
    {
        if (trackId != TrackId)
            return false;
        track.name = Fm3::String("gen");
        track.startPosition = SubmittedRun::Get().data.track.startPosition;
        track.checkpoints.RemoveAll();
        for (int checkpoint : SubmittedRun::Get().data.track.checkpoints)
            track.checkpoints.Append(checkpoint);
        return true;
    }

private:
    static RaceHost* Current() { return instance; }
    static inline SlopeHost* instance = nullptr;
};

// The validation mode over the slope's scene objects.
class SlopeValidationMode : public ValidationMode
{
public:
    SlopeValidationMode() : ValidationMode(-1, true) {}
    Fm3::Object* GetLoadedObject(const Fm3::String& file, int index) override
    {
        auto found = loaded.find(file.GetText());
        if (found == loaded.end() || index < 0 || index >= static_cast<int>(found->second.size()))
            return nullptr;
        return found->second[static_cast<std::size_t>(index)];
    }
    std::map<std::string, std::vector<Fm3::Pointer<Fm3::Object>>> loaded;
};

// Hands the race events to the mode, as the game does.
class ModeApplication : public SystemDoubles::TestApplication
{
public:
    using TestApplication::TestApplication;
    void OnEvent(Fm3::Event* event) override
    {
        if (mode)
            mode->OnEvent(event);
    }
    Fm3::Mode* mode = nullptr;
};

struct Validation
{
    SystemDoubles::Journal journal;
    Fm3::CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    ModeApplication application{&journal};
    SystemDoubles::TestSystem system{&journal};
    Fm3::NullRenderer renderer{nullptr};
    SlopeHost host;
    std::unique_ptr<DemoData::DemoAvatarSettings> settings;

    Validation()
    {
        SubmittedRun& submitted = SubmittedRun::Get();
        system.Startup(new SystemDoubles::MemoryFileIO, commandLine, nullptr, nullptr, &application);
        system.renderer = &renderer;
        settings = std::make_unique<DemoData::DemoAvatarSettings>(submitted.data.skierScene.Get(),
                                                                  submitted.data.skierClips);
        settings->Install();
    }
    ~Validation() { system.renderer = nullptr; }

    // A mode on the slope, its scene set up, with the run submitted.
    std::unique_ptr<SlopeValidationMode> MakeMode()
    {
        SubmittedRun& submitted = SubmittedRun::Get();
        auto mode = std::make_unique<SlopeValidationMode>();
        mode->Init(TrackId, 0, 0);
        auto& objects = mode->loaded["scene/gen/gen"];
        objects.push_back(submitted.data.trackRoot.Get());
        for (const auto& curve : submitted.data.curves)
            objects.push_back(curve.Get());
        for (const auto& zone : submitted.data.zones)
            mode->loaded["scene/gen/gen_cam"].push_back(zone.Get());
        mode->InitScene();
        const std::string value = "demo," + std::to_string(submitted.run->mFinalTime) + "," +
                                  std::to_string(Credit) + "," + submitted.text;
        mode->AddGame(std::u16string(value.begin(), value.end()));
        return mode;
    }
};

std::string TopName(Fm3::Mode& mode)
{
    Fm3::ModeState* top = mode.GetStack()->GetTop();
    return top ? top->GetType()->GetName() : "";
}

// The counters of a re-simulated run: its race time, its steps (steps: those
// of all runs together), the time per step and the factor over real time.
void Report(benchmark::State& state, double steps, int finalTime, int status)
{
    const double runs = static_cast<double>(state.iterations());
    state.counters["race_s"] = finalTime / 1000.0;
    state.counters["steps"] = steps / runs;
    state.counters["step_us"] = benchmark::Counter(
        steps / runs, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["realtime"] =
        benchmark::Counter(finalTime / 1000.0, benchmark::Counter::kIsIterationInvariantRate);
    state.counters["finished"] = status == RaceData::Finished ? 1.0 : 0.0;
}

void BM_ValidationModeResimulation(benchmark::State& state)
{
    Validation validation;
    const RaceData& recorded = *SubmittedRun::Get().run;
    int frames = 0;
    std::string verdict;
    for (auto _ : state)
    {
        state.PauseTiming();
        std::unique_ptr<SlopeValidationMode> mode = validation.MakeMode();
        validation.application.mode = mode.get();
        state.ResumeTiming();
        mode->NextGame();
        frames = 0;
        while (TopName(*mode) == "StateRaceValidate" && frames < 1000)
        {
            mode->Update(0.0);
            mode->Draw();
            ++frames;
        }
        state.PauseTiming();
        verdict = TopName(*mode);
        validation.application.mode = nullptr;
        mode.reset();
        state.ResumeTiming();
    }
    // Every run re-simulates the recorded steps.
    Report(state, recorded.mFinalTime / 10.0 * static_cast<double>(state.iterations()), recorded.mFinalTime,
           recorded.mStatus);
    state.counters["frames"] = frames;
    if (verdict != "StateRaceSetChecked")
        state.SkipWithError("the run was not judged valid");
}
BENCHMARK(BM_ValidationModeResimulation)->Unit(benchmark::kMillisecond);

void BM_SkierAloneResimulation(benchmark::State& state)
{
    SubmittedRun& submitted = SubmittedRun::Get();
    DemoData::DemoRaceMode raceMode(submitted.data.trackRoot.Get(), submitted.data.curves,
                                    submitted.data.track, 0);
    DemoData::DemoAvatarSettings settings(submitted.data.skierScene.Get(), submitted.data.skierClips);
    settings.Install();
    double steps = 0.0;
    int finalTime = 0;
    int status = RaceData::Running;
    for (auto _ : state)
    {
        state.PauseTiming();
        auto replay = std::make_unique<Fm3::Skier>(&raceMode, submitted.run.Get(), false);
        raceMode.raceClock = 0.0;
        replay->StartPhysics();
        state.ResumeTiming();
        int step = 0;
        for (; step < MostSeconds * 100 && replay->GetRecord()->mStatus == RaceData::Running; ++step)
            replay->StepPhysics();
        state.PauseTiming();
        steps += step;
        finalTime = replay->GetRecord()->mFinalTime;
        status = replay->GetRecord()->mStatus;
        Fm3::Array<Fm3::Event*> events = raceMode.TakeEvents();
        for (int i = 0; i < events.GetQuantity(); ++i)
            delete events[i];
        replay.reset();
        state.ResumeTiming();
    }
    Report(state, steps, finalTime, status);
}
BENCHMARK(BM_SkierAloneResimulation)->Unit(benchmark::kMillisecond);

} // namespace
