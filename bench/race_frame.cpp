// BM_RaceModeFrame: one frame of the race mode: the clock, the agreed steps
// of 6 racers that each take 10 steps, their visual updates and opacities,
// the cameras, sky, sounds and vegetation, then the drawing of sky, scene
// and GUI on the null renderer. The racers' own physics is left out (each
// step is a counter), so the figure is the race mode's own cost. Budget:
// 0.1 ms per frame and no heap allocation once the first frames have run.
//
// BM_GameMenuFrame, BM_GameHeadlessStartMenuFrame and
// BM_GameHeadlessRacingFrame: the game program itself, started as the system
// start does it on the demo data set written into a folder of its own,
// headless ("-null 1"): its frames in the main menu, in a training race's
// start menu on the generated track, and racing there once the start menu's
// "race" has been chosen (the skier's physics, cameras, sounds and the
// race's GUI running, no keys pressed). Each counts the heap allocations of
// the game's thread from one frame's start to the next over 600 frames once
// the state is reached and has run nine seconds. A frame that changes the
// race's HUD layout (the start's, the racing one, a checkpoint's) builds its
// dialogs, and one that passes a checkpoint or adds a state record to the run
// keeps it: those are counted apart (event_frames, allocations_per_event).
// The menus' other frames allocate nothing. Racing, a piece of the scene
// drawn for the first time opens its statistics regions, so that frame
// allocates too: the racing figure is reported, not held to nothing. Each
// game runs in a child process of its own, as the program would.
#include "tests/engine/runtime/SystemDoubles.h"

#include "engine/runtime/app/Application.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/startup/Watchdog.h"
#include "engine/runtime/system/System.h"
#include "engine/platform/system/StartSystem.h"
#include "tests/engine/platform/TempDirectory.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/render/NullRenderer.h"
#include "game/physics/skier/Avatar.h"
#include "game/physics/record/RaceData.h"
#include "game/race/core/RaceMode.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/StateRaceLiveStarting.h"
#include "game/terrain/grid/VegetationGrid.h"

#include "bench/CountedAllocations.h"
#include "bench/PrivateXServer.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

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

// The game's side of the updater's watchdog, which the headless loop serves
// at the start of every frame: there it reads the allocation counter of the
// game's thread, waits for the state named, lets it run a while, counts the
// allocations of the frames after and then ends the game.
class FrameWatchdog : public Fm3::Watchdog
{
public:
    // On the way, in each state named there, its action does on the mode
    // what a player would.
    using Action = void (*)(Fm3::Mode*);
    using Way = std::vector<std::pair<std::string, Action>>;
    FrameWatchdog(const char* wantedState, int settleFrames, int countedFrames, Way wayThere)
        : wanted(wantedState), settle(settleFrames), counted(countedFrames), way(std::move(wayThere))
    {
    }

    void HandleCommand() override
    {
        const long now = threadAllocations;
        ++frames;
        if (frames > MostFrames)
        {
            Fm3::System::Current()->Quit();
            return;
        }
        if (reachedAt < 0)
        {
            const std::string top = TopState();
            if (top == wanted)
                reachedAt = frames;
            else
            {
                for (const auto& [state, action] : way)
                {
                    if (top == state)
                        action(CurrentMode());
                }
            }
            return;
        }
        // The frame before this one's start ends here: an event frame when it
        // changed the race's HUD layout or added a state record to the run.
        const Mark mark = MarkOf(CurrentMode());
        const int frame = frames - reachedAt - settle;
        if (frame > 0)
        {
            const long made = now - previous;
            if (mark != lastMark)
            {
                ++eventFrames;
                eventAllocations += made;
            }
            else
                steadyAllocations += made;
        }
        previous = now;
        lastMark = mark;
        if (frame == counted)
        {
            measured = counted;
            Fm3::System::Current()->Quit();
        }
    }

    void SetTimeout(int) override {}
    void SetParameter(const Fm3::String&, const Fm3::String&) override {}
    Fm3::String GetParameter(const Fm3::String&) override { return Fm3::String(); }
    Fm3::String GetParameters() override { return Fm3::String(); }
    bool Execute(const Fm3::String&, const Fm3::String&, const Fm3::String&, const Fm3::String&) override
    {
        return false;
    }
    void Schedule(const Fm3::String&, const Fm3::String&, const Fm3::String&, const Fm3::String&) override {}
    bool IsProcessFinished(const Fm3::String&, bool&, int&) override { return false; }
    void OpenHelpCMS() override {}
    void LogToConsole(const std::u16string&) override {}
    int SendRequest(const Fm3::String&, const Fm3::String&, const Fm3::Array<Fm3::String>&) override { return 0; }
    bool GetResponse(int, bool&, Fm3::Array<Fm3::String>&) override { return false; }
    bool IsServer() const override { return false; }

    // The frames counted (0: the state was never reached), the allocations
    // of those without an event, the frames with one and their allocations.
    int measured = 0;
    long steadyAllocations = 0;
    int eventFrames = 0;
    long eventAllocations = 0;

protected:
    // A game that does not reach its state in a minute of frames is ended.
    static constexpr int MostFrames = 6000;

    // What tells an event frame: the race's HUD layout and the counts of the
    // own run's checkpoints and state records.
    struct Mark
    {
        int layout = -1;
        int checkpoints = -1;
        int records = -1;
        bool operator!=(const Mark& other) const
        {
            return layout != other.layout || checkpoints != other.checkpoints || records != other.records;
        }
    };
    static Mark MarkOf(Fm3::Mode* mode)
    {
        Mark mark;
        if (auto* race = dynamic_cast<RaceMode*>(mode))
            mark.layout = race->GetHudLayout();
        auto* live = dynamic_cast<RaceLiveMode*>(mode);
        Fm3::Avatar* own = live ? live->GetOwnSkier() : nullptr;
        RaceData* record = own ? own->GetRecord() : nullptr;
        if (record)
            mark.checkpoints = record->mCheckpointTimes.GetQuantity();
        if (record && record->mpKeyEvents)
            mark.records = record->mpKeyEvents->GetTextRecordCount();
        return mark;
    }

    static Fm3::Mode* CurrentMode()
    {
        Fm3::System* system = Fm3::System::Current();
        Fm3::Application* application = system ? system->GetApplication() : nullptr;
        return application ? application->GetMode() : nullptr;
    }

    static std::string TopState()
    {
        Fm3::Mode* mode = CurrentMode();
        Fm3::ModeStack* stack = mode ? mode->GetStack() : nullptr;
        Fm3::ModeState* top = stack ? stack->GetTop() : nullptr;
        return top ? top->GetType()->GetName() : std::string();
    }

    std::string wanted;
    int settle;
    int counted;
    Way way;
    int frames = 0;
    int reachedAt = -1;
    long previous = 0;
    Mark lastMark;
};

// A training race run through: racing until the skier crosses the line, the
// frame in which he does, and the results page after it. Counts the
// allocations of the racing frames once the race has run a while (those
// that change the HUD or the run's records apart), of the finish frame (the
// one at whose end the race has left its racing state), of the first frame
// of the results page, and of its frames after.
class RaceThroughWatchdog : public FrameWatchdog
{
public:
    RaceThroughWatchdog(Way wayThere) : FrameWatchdog("StateRaceLiveRacing", 0, 0, std::move(wayThere)) {}

    void HandleCommand() override
    {
        const long now = threadAllocations;
        const long made = now - previous;
        previous = now;
        ++frames;
        const std::string top = TopState();
        const Mark mark = MarkOf(CurrentMode());
        if (frames == 1)
            startedAt = std::chrono::steady_clock::now();
        if (frames > MostRaceFrames || std::chrono::steady_clock::now() - startedAt > MostRaceTime)
        {
            Fm3::System::Current()->Quit();
            return;
        }
        if (lastTop == Racing && top == Racing)
        {
            if (++racingFrames > RacingSettleFrames)
            {
                if (mark != lastMark)
                {
                    ++racingEvents;
                    racingEventAllocations += made;
                }
                else
                {
                    ++racingSteady;
                    racingSteadyAllocations += made;
                }
            }
        }
        else if (lastTop == Racing && !top.empty())
        {
            finishAllocations = made;
            endState = top;
        }
        else if (!endState.empty() && lastTop == endState && top == endState)
        {
            if (resultsFrames == 0)
                resultsFirstAllocations = made;
            else
                resultsAllocations += made;
            if (++resultsFrames == ResultsFrames)
                Fm3::System::Current()->Quit();
        }
        for (const auto& [state, action] : way)
        {
            if (top == state)
                action(CurrentMode());
        }
        lastTop = top;
        lastMark = mark;
    }

    static constexpr const char* Racing = "StateRaceLiveRacing";
    static constexpr int RacingSettleFrames = 300;
    static constexpr int ResultsFrames = 120;
    // A race that has not ended in 30,000 frames or four minutes is ended.
    static constexpr int MostRaceFrames = 30000;
    static constexpr std::chrono::seconds MostRaceTime{240};

    int racingFrames = 0;
    long racingSteady = 0;
    long racingSteadyAllocations = 0;
    long racingEvents = 0;
    long racingEventAllocations = 0;
    long finishAllocations = -1;
    long resultsFirstAllocations = -1;
    int resultsFrames = 0;
    long resultsAllocations = 0;
    std::string endState;

private:
    std::string lastTop;
    std::chrono::steady_clock::time_point startedAt;
};

// The demo data set written into a folder of its own, and in it, for a game
// in a window, the system configuration choosing the renderer (0 OpenGL, 1
// Direct3D 9) at 640 x 480. Empty when it could not be written.
std::string GameFolder(benchmark::State& state, int renderer)
{
    const std::string folder = MakeTempDirectory("gameframes");
    std::string error;
    if (folder.empty() || !DemoData::DemoDataSet::Write(folder + "/demo", error))
    {
        state.SkipWithError(("no demo data: " + error).c_str());
        return std::string();
    }
    if (renderer >= 0)
    {
        if (!FmBench::EnsureXServer())
        {
            state.SkipWithError("no X server (scripts/deps installs Xvfb)");
            return std::string();
        }
        std::FILE* file = std::fopen((folder + "/SystemConfig.xml").c_str(), "w");
        if (!file)
        {
            state.SkipWithError("cannot write SystemConfig.xml");
            return std::string();
        }
        std::fprintf(file,
                     "<systemconfig><attribute id=\"renderer\" selected=\"%d\"/>"
                     "<attribute id=\"resolution\" selected=\"640 x 480\"/>"
                     "<attribute id=\"colordepth\" selected=\"32\"/></systemconfig>\n",
                     renderer);
        std::fclose(file);
    }
    return folder;
}

// Runs the game on the demo data set in a child process, as the program
// would: headless ("-null 1") for renderer -1, otherwise in a window with the
// renderer given; the watchdog serves its frames. `answer` receives what
// `collect` reads from the watchdog at the end; false when the child gave
// nothing.
template <typename Dog, std::size_t N>
bool RunChild(const std::string& folder, int renderer, const char* options, Dog& watchdog,
              void (*collect)(const Dog&, long (&)[N]), long (&answer)[N])
{
    int channel[2];
    if (pipe(channel) != 0)
        return false;
    const pid_t child = fork();
    if (child == 0)
    {
        close(channel[0]);
        long result[N] = {};
        if (chdir(folder.c_str()) == 0)
        {
            Fm3::String text((std::string("game -edition demo -language en -installation "
                                          "00112233445566778899aabbccddeeff -res demo/ -skiplauncher 1 ") +
                              (renderer < 0 ? "-null 1 " : "") + options)
                                 .c_str());
            threadCounted = true;
            Fm3::StartSystem(nullptr, 1, text, &watchdog);
            collect(watchdog, result);
        }
        const bool written = write(channel[1], result, sizeof result) == static_cast<ssize_t>(sizeof result);
        _exit(written ? 0 : 1);
    }
    close(channel[1]);
    int status = 0;
    const bool read = child > 0 && ::read(channel[0], answer, sizeof answer) == static_cast<ssize_t>(sizeof answer);
    if (child > 0)
        waitpid(child, &status, 0);
    close(channel[0]);
    return read;
}

// Runs the game on the demo data set with the options given, headless or
// in a window (renderer as for GameFolder), and reports the allocations per
// frame once the state named has run for a few seconds.
void RunGameFrames(benchmark::State& state, const char* options, const char* wantedState,
                   const FrameWatchdog::Way& way = {}, bool heldToNothing = true, int renderer = -1)
{
    const std::string folder = GameFolder(state, renderer);
    if (folder.empty())
        return;
    constexpr int SettleFrames = 900;
    constexpr int CountedFrames = 600;
    // Frames counted, their steady allocations, event frames and theirs.
    long result[4] = {0, 0, 0, 0};
    for (auto _ : state)
    {
        FrameWatchdog watchdog(wantedState, SettleFrames, CountedFrames, way);
        void (*collect)(const FrameWatchdog&, long (&)[4]) = [](const FrameWatchdog& dog, long (&out)[4]) {
            out[0] = dog.measured;
            out[1] = dog.steadyAllocations;
            out[2] = dog.eventFrames;
            out[3] = dog.eventAllocations;
        };
        if (!RunChild(folder, renderer, options, watchdog, collect, result))
            result[0] = 0;
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    if (result[0] == 0)
    {
        state.SkipWithError((std::string("the game did not reach ") + wantedState).c_str());
        return;
    }
    const long steadyFrames = result[0] - result[2];
    const double perFrame = steadyFrames > 0 ? static_cast<double>(result[1]) / static_cast<double>(steadyFrames) : 0.0;
    state.counters["allocations_per_frame"] = perFrame;
    state.counters["frames"] = static_cast<double>(result[0]);
    state.counters["event_frames"] = static_cast<double>(result[2]);
    state.counters["allocations_per_event"] =
        result[2] > 0 ? static_cast<double>(result[3]) / static_cast<double>(result[2]) : 0.0;
    // An error hides the counters: it names the figure itself.
    if (heldToNothing && result[1] != 0)
        state.SkipWithError(("heap allocations in the steady state: " + std::to_string(result[1]) + " in " +
                             std::to_string(steadyFrames) + " frames (" + std::to_string(perFrame) + " a frame)")
                                .c_str());
}

void BM_GameMenuFrame(benchmark::State& state)
{
    RunGameFrames(state, "-initialmode menumode", "StateMenuMain");
}
BENCHMARK(BM_GameMenuFrame)->Iterations(1)->Unit(benchmark::kSecond);

constexpr const char* TrainingRace = "-initialmode racemode -trackid 1 -weatherid 1";

void BM_GameHeadlessStartMenuFrame(benchmark::State& state)
{
    RunGameFrames(state, TrainingRace, "StateRaceLiveStartMenu");
}
BENCHMARK(BM_GameHeadlessStartMenuFrame)->Iterations(1)->Unit(benchmark::kSecond);

// The start menu's "race" of a training run.
void ChooseRace(Fm3::Mode* mode)
{
    mode->SetState(&StateRaceLiveStarting::ClassType());
}

// What the accelerate key does at the start.
void PushOff(Fm3::Mode* mode)
{
    static_cast<RaceLiveMode*>(mode)->PushOff();
}

void BM_GameHeadlessRacingFrame(benchmark::State& state)
{
    RunGameFrames(state, TrainingRace, "StateRaceLiveRacing",
                  {{"StateRaceLiveStartMenu", &ChooseRace}, {"StateRaceLiveStarting", &PushOff}}, false);
}
BENCHMARK(BM_GameHeadlessRacingFrame)->Iterations(1)->Unit(benchmark::kSecond);

// A training race run through the finish onto the results page, headless
// or in a window on OpenGL (the Direct3D 9 system serves no watchdog, so its
// frames cannot be counted here; bench_dx9_frame counts that renderer's): allocations per racing frame (those that
// change the HUD or the run's records apart), in the finish frame, in the
// results page's first frame and per frame of the results page after it.
void RaceThrough(benchmark::State& state, int renderer)
{
    const std::string folder = GameFolder(state, renderer);
    if (folder.empty())
        return;
    constexpr std::size_t Figures = 9;
    long result[Figures] = {};
    for (auto _ : state)
    {
        RaceThroughWatchdog watchdog({{"StateRaceLiveStartMenu", &ChooseRace}, {"StateRaceLiveStarting", &PushOff}});
        void (*collect)(const RaceThroughWatchdog&, long (&)[Figures]) =
            [](const RaceThroughWatchdog& dog, long (&out)[Figures]) {
                out[0] = dog.racingSteady;
                out[1] = dog.racingSteadyAllocations;
                out[2] = dog.racingEvents;
                out[3] = dog.racingEventAllocations;
                out[4] = dog.finishAllocations;
                out[5] = dog.resultsFirstAllocations;
                out[6] = dog.resultsFrames;
                out[7] = dog.resultsAllocations;
                out[8] = dog.endState == "StateRaceLiveFinished" ? 1 : 0;
            };
        if (!RunChild(folder, renderer, TrainingRace, watchdog, collect, result))
            result[0] = 0;
    }
    std::system(("rm -rf '" + folder + "'").c_str());
    if (result[0] == 0 || result[6] < 2)
    {
        state.SkipWithError(("the race did not run through to the results page (" + std::to_string(result[0] + result[2]) +
                             " racing frames counted)")
                                .c_str());
        return;
    }
    auto per = [](long total, long frames) {
        return frames > 0 ? static_cast<double>(total) / static_cast<double>(frames) : 0.0;
    };
    state.counters["racing_frames"] = static_cast<double>(result[0] + result[2]);
    state.counters["racing_allocations_per_frame"] = per(result[1], result[0]);
    state.counters["racing_event_frames"] = static_cast<double>(result[2]);
    state.counters["racing_allocations_per_event"] = per(result[3], result[2]);
    state.counters["finish_frame_allocations"] = static_cast<double>(result[4]);
    state.counters["results_first_frame_allocations"] = static_cast<double>(result[5]);
    state.counters["results_allocations_per_frame"] = per(result[7], result[6] - 1);
    state.counters["finished"] = static_cast<double>(result[8]);
}

void BM_GameHeadlessRaceThrough(benchmark::State& state)
{
    RaceThrough(state, -1);
}
BENCHMARK(BM_GameHeadlessRaceThrough)->Iterations(1)->Unit(benchmark::kSecond);

void BM_GameWindowOpenGLRaceThrough(benchmark::State& state)
{
    RaceThrough(state, 0);
}
BENCHMARK(BM_GameWindowOpenGLRaceThrough)->Iterations(1)->Unit(benchmark::kSecond);

// The main menu's frames in a window on OpenGL (the window's own messages
// and the driver's work included).
void BM_GameWindowOpenGLMenuFrame(benchmark::State& state)
{
    RunGameFrames(state, "-initialmode menumode", "StateMenuMain", {}, false, 0);
}
BENCHMARK(BM_GameWindowOpenGLMenuFrame)->Iterations(1)->Unit(benchmark::kSecond);

} // namespace
