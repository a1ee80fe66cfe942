// One frame of the racing HUD at 60 frames per second over the edition's
// HUD layouts: the racing state's update of the name line (the running time
// changes ten times a second), the speed and the ghost line (its time, and
// once the ghost is ahead the difference every frame), the radar's six
// markers placed, then the GUI's update and its drawing on the null
// renderer. Budget: 50 us per frame and no heap allocation once the first
// frames have run.
#include "tests/engine/runtime/SystemDoubles.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/object/Main.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/system/XmlLoading.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/TextureManager.h"
#include "engine/services/files/FileIO.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/core/RaceMode.h"
#include "game/race/states/StateRaceRacing.h"
#include "game/race/states/StateRaceStarting.h"
#include "tools/demodata/gui/screens/EditionScreens.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/track/GeneratedMeshes.h"

#include "bench/CountedAllocations.h"

#include <benchmark/benchmark.h>
#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace
{

constexpr int Racers = 6;
constexpr double FrameTime = 1.0 / 60.0;
// The stretch of the run measured, over and over: the ghost has passed its
// checkpoint (8 s) and is less than 10 s ahead. Outside it the ghost line
// changes from a time to a difference and from 7 to 8 characters, where the
// text takes glyphs of another letter sheet and makes that sheet's mesh
// anew (44 allocations, twice in a 20 s run).
constexpr double StretchStart = 8.5;
constexpr double StretchEnd = 17.5;

// The edition's files, read by their names relative to its folder.
class FolderFiles : public Fm3::FileIO
{
public:
    explicit FolderFiles(std::string folder) : folder(std::move(folder)) {}
    bool Load(const Fm3::String& name, char*& data, int& length) override
    {
        return Fm3::SystemCalls::Load((folder + "/" + name.GetText()).c_str(), data, length);
    }

private:
    std::string folder;
};

// The GUI with the ghost line's colour names of the game.
class HudGui : public Fm3::GuiSystem
{
public:
    using GuiSystem::GuiSystem;
    Fm3::ColorRGBA ParseColor(const Fm3::String& text) override
    {
        if (std::strcmp(text.GetText(), "ghost") == 0)
            return Fm3::ColorRGBA(0.33f, 0.76f, 1.0f, 1.0f);
        if (std::strcmp(text.GetText(), "green") == 0)
            return Fm3::ColorRGBA(0.33f, 1.0f, 0.35f, 1.0f);
        if (std::strcmp(text.GetText(), "red") == 0)
            return Fm3::ColorRGBA(1.0f, 0.0f, 0.0f, 1.0f);
        return GuiSystem::ParseColor(text);
    }
};

// A profile that shows the ghosts.
class GhostsShown : public RaceHost
{
public:
    GhostsShown()
    {
        instance = this;
        RegisterAccessor(&Current);
    }
    ~GhostsShown() override
    {
        RegisterAccessor(nullptr);
        instance = nullptr;
    }
    bool GetShowGhosts() override { return true; }

private:
    static RaceHost* Current() { return instance; }
    static inline GhostsShown* instance = nullptr;
};

// The system with the GUI it is given.
class HudSystem : public SystemDoubles::TestSystem
{
public:
    using TestSystem::TestSystem;
    void SetGuiSystem(Fm3::GuiSystemInterface* gui) { mpGuiSystem = gui; }
};

// A racer moving down the slope at its speed; the first is followed, the
// others replay runs with checkpoint times.
class MovingRacer : public Fm3::Avatar
{
public:
    MovingRacer(RaceModeInterface* mode, int index) : Avatar(mode), index(index)
    {
        Fm3::Pointer<PlayerData> player(new PlayerData);
        player->mName = index == 0 ? u"player" : u"ghost";
        ownRecord = new RaceData;
        ownRecord->mpPlayerData = player;
        ownRecord->mStatus = RaceData::Running;
        if (index > 0)
        {
            recordedRecord = new RaceData;
            recordedRecord->mpPlayerData = player;
            recordedRecord->mCheckpointTimes.Append(8000);
            recordedRecord->mCheckpointTimes.Append(16000);
        }
    }

    // Moves on to the race time.
    void Advance(double t)
    {
        time = t;
        position = Fm3::Vector3f(2.0f * static_cast<float>(index), 0.0f, static_cast<float>(t) * 20.0f);
    }

    void SetInput(int, std::uint8_t) override {}
    void StartPhysics() override {}
    int GetStepForTime(double) override { return 0; }
    void StepPhysics() override {}
    void Update(double) override {}
    void Reset(const Fm3::Matrix3f&, const Fm3::Vector3f&) override {}
    int GetSpeed() override { return 20000 + static_cast<int>(time * 100.0) % 5000; }
    Fm3::Vector3f GetVelocity() override { return Fm3::Vector3f(0.0f, 0.0f, 20.0f); }
    void SetOpacity(float) override {}
    void SetSoundVolume(float) override {}
    void PauseSounds(bool) override {}
    bool HasPhysics() override { return true; }
    void UpdateRules(const Fm3::Vector3f&, const Fm3::Vector3f&, double, double) override {}
    int GetFinalTime() override { return static_cast<int>(time * 1000.0); }
    int GetTrackPositionInt() override { return static_cast<int>(time * 20.0); }
    Fm3::Vector3f GetPosition() override { return position; }

    int index;
    double time = 0.0;
};

class HudCountdown : public StateRaceStarting
{
};

class BenchRaceMode : public RaceMode
{
public:
    void EnterFirstState() override {}
};

struct HudFrame
{
    SystemDoubles::Journal journal;
    Fm3::CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    SystemDoubles::TestApplication application{&journal};
    HudSystem system{&journal};
    Fm3::NullRenderer renderer{new Fm3::TextureManager};
    GhostsShown host;
    std::string folder;
    std::unique_ptr<TiXmlDocument> layouts;
    std::unique_ptr<HudGui> gui;
    std::unique_ptr<BenchRaceMode> mode;
    StateRaceRacing* racing = nullptr;
    double clock = 0.0;
    bool ready = false;

    HudFrame()
    {
        Fm3::Main::Initialize();
        char pattern[] = "/tmp/fm-race-hud-XXXXXX";
        if (!mkdtemp(pattern))
            return;
        folder = pattern;
        std::string error;
        if (!DemoData::DemoDataSet::Write(folder, error))
            return;
        FolderFiles* files = new FolderFiles(folder);
        system.Startup(files, commandLine, nullptr, nullptr, &application);
        system.renderer = &renderer;
        layouts.reset(
            Fm3::LoadXmlDocument(Fm3::String(DemoData::EditionScreens::Layouts), files, &application));
        if (!layouts)
            return;
        gui = std::make_unique<HudGui>(files);
        gui->Initialize(layouts->FirstChildElement()->FirstChildElement(), nullptr);
        system.SetGuiSystem(gui.get());

        mode = std::make_unique<BenchRaceMode>();
        // The checkpoints lie beyond the run's reach: the frames measured
        // are racing frames between checkpoints, the ghost ahead from 8 s.
        mode->checkpointDistances.Append(1000000);
        mode->checkpointDistances.Append(2000000);
        mode->sceneRoot = new Fm3::Node;
        Fm3::Pointer<Fm3::Node> map(new Fm3::Node);
        map->SetName(Fm3::String("radar"));
        map->AttachChild(DemoData::MakeMesh(
            "radarShape", {{-20, 0, 0}, {20, 0, 0}, {-20, 0, 12000}, {20, 0, 12000}}, {0, 2, 1, 1, 2, 3}));
        mode->sceneRoot->AttachChild(map);
        for (int i = 0; i < Racers; ++i)
            mode->AddAvatar(new MovingRacer(mode.get(), i));
        mode->SetFocusAvatar(mode->GetAvatar(0));
        racing = new StateRaceRacing;
        mode->RegisterState(racing);
        mode->RegisterState(new HudCountdown);
        mode->SetState(&HudCountdown::ClassType());
        mode->SetState(&StateRaceRacing::ClassType());
        racing->mpComparison = mode->GetAvatar(1);
        mode->CreateHudLayout(5, true);
        // The whole stretch first: every text has been as long as it gets.
        clock = StretchStart;
        for (int i = 0; i < static_cast<int>((StretchEnd - StretchStart) / FrameTime) + 60; ++i)
            Frame();
        ready = mode->GetNameLine() && mode->GetGhostLine() && mode->GetRadarRoot() &&
                mode->GetRadarRoot()->GetUsedChildCount() == 1 + Racers;
    }
    ~HudFrame()
    {
        if (mode)
            mode->CloseHudElements();
        mode.reset();
        if (gui)
        {
            gui->CloseAllDialogs();
            gui->Update(0.0);
        }
        system.SetGuiSystem(nullptr);
        gui.reset();
        system.renderer = nullptr;
        if (!folder.empty())
            std::filesystem::remove_all(folder);
    }

    void Frame()
    {
        clock += FrameTime;
        if (clock >= StretchEnd)
            clock = StretchStart;
        mode->raceClock = clock;
        for (int i = 0; i < Racers; ++i)
            static_cast<MovingRacer*>(mode->GetAvatar(i))->Advance(clock);
        racing->Update(FrameTime);
        mode->UpdateRadar();
        gui->Update(FrameTime);
        gui->Draw();
    }
};

void BM_RacingHudFrame(benchmark::State& state)
{
    HudFrame frame;
    if (!frame.ready)
    {
        state.SkipWithError("the HUD was not made");
        return;
    }
    const long before = allocations.load();
    for (auto _ : state)
        frame.Frame();
    const long made = allocations.load() - before;
    state.counters["allocations_per_frame"] =
        benchmark::Counter(static_cast<double>(made), benchmark::Counter::kAvgIterations);
    if (made != 0)
        state.SkipWithError("heap allocations in the steady state");
}
BENCHMARK(BM_RacingHudFrame)->Unit(benchmark::kMicrosecond);

} // namespace
