#pragma once

// Test support of the validation modes: a short generated track without
// gates and the skier, built in memory once; runs recorded on it with the
// demo's skier and script and written as race-data text; the running
// system with an active profile; validation modes whose loaded files are
// that track's scene.

#include "game/race/RaceTestSupport.h"
#include "game/race/core/RaceSceneSupport.h"
#include "tools/demodata/EditionTestSupport.h"

#include "engine/foundation/LineCapture.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Skier.h"
#include "game/race/data/RaceDataText.h"
#include "game/race/validation/CashValidationMode.h"
#include "game/race/validation/ValidationMode.h"
#include "game/settings/profile/GameProfileConfig.h"
#include "game/settings/profile/ProfileConfig.h"
#include "tools/demodata/run/DemoRun.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/skier/DemoAvatarSettings.h"
#include "tools/demodata/skier/SkierSceneBuilder.h"
#include "tools/demodata/track/TrackSceneBuilder.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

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

// A run of the demo skier recorded on the short track: the script's input
// until the run ends or `seconds` of race time have passed.
inline Fm3::Pointer<RaceData> RecordRun(int raceType, int weather, int credit,
                                        const std::vector<DemoData::ScriptedInput>& script, double seconds)
{
    PlayerData::InitializeFactory();
    RaceData::InitializeFactory();
    Fm3::KeyEventStream::InitializeFactory();
    LineCapture log;
    DemoData::DemoRun run(ShortTrack(), weather, credit, raceType);
    if (!run.GetSkier().IsSetUp())
    {
        std::string lines;
        for (const std::string& line : log.Lines())
            lines += line + "\n";
        ADD_FAILURE() << "the skier could not be set up:\n" << lines;
        return nullptr;
    }
    run.RunToEnd(seconds, script, 0.02, nullptr);
    return Fm3::Pointer<RaceData>(run.GetSkier().GetRecord());
}

inline std::string RunText(RaceData* run)
{
    Fm3::String text;
    if (!run || !RaceDataText::Encode(text, run))
        return std::string();
    return text.GetText();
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
    void UseShortTrack(int id, const char* name)
    {
        const DemoData::DemoDataSet& data = ShortTrack();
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
        const DemoData::DemoDataSet& data = ShortTrack();
        mode.AddTrackScene(name, data.trackRoot, data.curves, data.zones);
        mode.InitScene();
    }

    static std::string TopName(Fm3::Mode& mode) { return RaceTesting::TopStateName(mode); }

    GameProfileConfig profiles;
    Profile* profile = nullptr;
    std::unique_ptr<DemoData::DemoAvatarSettings> settings;
};

} // namespace ValidationTesting
