#pragma once

// Test support of the validation modes: a short generated track without
// gates and the skier, built in memory once, and the demo data set's own
// track as the generator writes and loads it; runs recorded on them with
// the demo's skier, driven by a script or by the demo's training pilot, and
// written as race-data text; the running system with an active profile;
// validation modes whose loaded files are a track's scene.

#include "game/race/RaceTestSupport.h"
#include "game/race/core/RaceSceneSupport.h"
#include "tools/demodata/EditionTestSupport.h"

#include "engine/platform/TempDirectory.h"

#include "engine/foundation/LineCapture.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Skier.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/validation/CashValidationMode.h"
#include "game/race/validation/ValidationMode.h"
#include "game/settings/profile/GameProfileConfig.h"
#include "game/settings/profile/ProfileConfig.h"
#include "tools/demodata/run/DemoRun.h"
#include "tools/demodata/run/TrainingPilot.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/skier/DemoAvatarSettings.h"
#include "tools/demodata/skier/SkierSceneBuilder.h"
#include "tools/demodata/track/TrackSceneBuilder.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <sys/resource.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace ValidationTesting
{

// Input types of a script.
constexpr int ScriptSteerLeft = 0;
constexpr int ScriptAccelerate = 2;

// The short slope the runs are recorded on: 220 m, no gates, the finish
// line at 180 m.
inline DemoData::DemoDataSet& ShortTrack()
{
    static DemoData::DemoDataSet data = []
    {
        EditionTesting::InstallFactories();
        DemoData::DemoDataSet made;
        DemoData::TrackLayout layout;
        layout.length = 220.0f;
        layout.gateCount = 0;
        made.track.checkpoints = {45, 90, 135, 180};
        DemoData::TrackScene scene = DemoData::TrackSceneBuilder::Build(layout);
        made.trackRoot = scene.root;
        made.curves = scene.curves;
        made.zones = scene.zones;
        made.skierScene = DemoData::SkierSceneBuilder::Build();
        made.skierClips = DemoData::SkierSceneBuilder::BuildClips();
        return made;
    }();
    return data;
}

// The demo data set as the generator writes it (the default layout, its
// gates included) into a folder of the test's own and loads it again, once;
// null, with the reason as a failure, when that fails.
inline const DemoData::DemoDataSet* DemoTrack()
{
    static const std::unique_ptr<DemoData::DemoDataSet> data = []
    {
        EditionTesting::InstallFactories();
        auto loaded = std::make_unique<DemoData::DemoDataSet>();
        const std::string folder = MakeTempDirectory("validationdemo");
        std::string error;
        if (folder.empty())
            error = "no temporary folder";
        else if (!EditionTesting::WriteDemoDataSet(folder, error) || !loaded->Load(folder, error))
            loaded.reset();
        if (!folder.empty())
            std::filesystem::remove_all(folder);
        if (!loaded)
            ADD_FAILURE() << "the demo data set: " << error;
        return loaded;
    }();
    return data.get();
}

// A run of the demo skier recorded on the data set's track: drive runs it
// until it ends.
inline Fm3::Pointer<RaceData> RecordOn(const DemoData::DemoDataSet& data, int raceType, int weather,
                                       int credit, const std::function<void(DemoData::DemoRun&)>& drive)
{
    PlayerData::InitializeFactory();
    RaceData::InitializeFactory();
    Fm3::KeyEventStream::InitializeFactory();
    LineCapture log;
    DemoData::DemoRun run(data, weather, credit, raceType);
    if (!run.GetSkier().IsSetUp())
    {
        std::string lines;
        for (const std::string& line : log.Lines())
            lines += line + "\n";
        ADD_FAILURE() << "the skier could not be set up:\n" << lines;
        return nullptr;
    }
    drive(run);
    return Fm3::Pointer<RaceData>(run.GetSkier().GetRecord());
}

// A run of the demo skier recorded on the short track: the script's input
// until the run ends or `seconds` of race time have passed.
inline Fm3::Pointer<RaceData> RecordRun(int raceType, int weather, int credit,
                                        const std::vector<DemoData::ScriptedInput>& script, double seconds)
{
    return RecordOn(ShortTrack(), raceType, weather, credit,
                    [&](DemoData::DemoRun& run) { run.RunToEnd(seconds, script, 0.02, nullptr); });
}

// A run on the data set's track steered by the demo's training pilot (with
// or without its swing into the boards) until it ends or `seconds` of race
// time have passed.
inline Fm3::Pointer<RaceData> RecordPilotRun(const DemoData::DemoDataSet& data, int raceType, int weather,
                                             int credit, double seconds, bool swing = true)
{
    return RecordOn(data, raceType, weather, credit,
                    [&](DemoData::DemoRun& run)
                    {
                        DemoData::TrainingPilot pilot(swing);
                        Fm3::Skier* skier = &run.GetSkier();
                        run.SetPilot([&pilot, skier](double time) { pilot.Steer(time, *skier); });
                        run.RunToEnd(seconds, {}, 0.02, nullptr);
                        run.SetPilot(nullptr);
                    });
}

inline std::string RunText(RaceData* run)
{
    Fm3::String text;
    if (!run || !RaceDataText::Encode(text, run))
        return std::string();
    return text.GetText();
}

// The share of one core that frame() used, called as a frame loop would
// for `seconds` of wall time (the CPU time of this thread over the wall
// time), and the frames it took.
struct IdleLoad
{
    double share = 1.0;
    int frames = 0;
};

inline double ThreadCpuSeconds()
{
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
           static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

inline IdleLoad MeasureIdleLoad(double seconds, const std::function<void()>& frame)
{
    IdleLoad load;
    const auto start = std::chrono::steady_clock::now();
    const double cpuStart = ThreadCpuSeconds();
    double wall = 0.0;
    while (wall < seconds)
    {
        frame();
        ++load.frames;
        wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    load.share = (ThreadCpuSeconds() - cpuStart) / wall;
    return load;
}

// A validation mode of either kind whose loaded files are the short
// track's scene.
template <class Mode>
using OnShortTrack = RaceTesting::LoadedFilesMode<Mode>;

// The running system with the profile "Validator" active and the host
// answering for the short track under the id and name given.
class ValidationFixture : public ::testing::Test, public RaceTesting::RaceFixtureBase
{
protected:
    static constexpr const char* Digest = "0123456789abcdef0123456789abcdef";

    void SetUp() override
    {
        ASSERT_TRUE(started);
        PlayerData::InitializeFactory();
        RaceData::InitializeFactory();
        Fm3::KeyEventStream::InitializeFactory();
        ASSERT_TRUE(profiles.Load(new TiXmlDocument("ProfileConfig.xml")));
        profile = profiles.Add(Fm3::String("Validator"));
        ASSERT_NE(profile, nullptr);
        ProfileConfig::SetNickname(profile, u"Validator");
        ProfileConfig::SetPasswords(profile, Fm3::String(Digest), Fm3::String("legacy"));
        host.profileConfig = &profiles;
        host.activeProfile = profile;
        application.parameters.Set(Fm3::String("edition"), Fm3::String("demo"));
        application.parameters.Set(Fm3::String("language"), Fm3::String("en"));
        application.SetTime(1000.0);
    }

    void TearDown() override
    {
        application.onEvent = nullptr;
        host.session = nullptr;
        host.activeProfile = nullptr;
        host.profileConfig = nullptr;
    }

    // The host answers for the short track as track `id` named `name`; the
    // whole slope is race area.
    void UseShortTrack(int id, const char* name) { UseTrack(ShortTrack(), id, name); }

    // As UseShortTrack, for the data set's track.
    void UseTrack(const DemoData::DemoDataSet& data, int id, const char* name)
    {
        host.knownTrack = id;
        host.track = RaceHost::Track();
        host.track.name = Fm3::String(name);
        host.track.startPosition = data.track.startPosition;
        host.track.qualifyArea = Fm3::String("area.png");
        host.track.tournamentArea = Fm3::String("area.png");
        for (int checkpoint : data.track.checkpoints)
            host.track.checkpoints.Append(checkpoint);
        const std::string textures = std::string("textures/") + name + "/";
        files->files[textures + "area.png"] = RaceTesting::GreyPng(8, 8, 255);
        files->files[textures + "worldShadowSmall.png"] = RaceTesting::GreyPng(8, 8, 230);
        settings = std::make_unique<DemoData::DemoAvatarSettings>(data.skierScene.Get(), data.skierClips);
        settings->Install();
    }

    // The short track's scene handed to the mode as its loaded files, and
    // the scene set up.
    template <class Mode>
    void LoadShortTrack(OnShortTrack<Mode>& mode, const char* name)
    {
        LoadTrack(mode, ShortTrack(), name);
    }

    // As LoadShortTrack, for the data set's track.
    template <class Mode>
    void LoadTrack(OnShortTrack<Mode>& mode, const DemoData::DemoDataSet& data, const char* name)
    {
        mode.AddTrackScene(name, data.trackRoot, data.curves, data.zones);
        mode.InitScene();
    }

    static std::string TopName(Fm3::Mode& mode) { return RaceTesting::TopStateName(mode); }

    GameProfileConfig profiles;
    Profile* profile = nullptr;
    std::unique_ptr<DemoData::DemoAvatarSettings> settings;
};

} // namespace ValidationTesting
