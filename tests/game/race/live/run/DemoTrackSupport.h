#pragma once

// Test support of live races on the demo data set's generated track: the
// data set written into a folder of the test's own and loaded, the avatar
// settings over its skier, the host answering for the track, a live mode
// with real skiers over the track's scene, and the scripted keys of a run.

#include "tools/demodata/EditionTestSupport.h"
#include "game/race/core/RaceSceneSupport.h"
#include "game/race/live/run/LiveRunSupport.h"

#include "engine/platform/TempDirectory.h"
#include "engine/platform/loading/StreamLoader.h"
#include "game/physics/skier/Skier.h"
#include "game/race/live/StateRaceLiveStarting.h"
#include "tools/demodata/run/DemoRun.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/skier/DemoAvatarSettings.h"

#include <filesystem>
#include <map>

namespace DemoTrackTesting
{

using namespace LiveRunTesting;

// The live mode whose own skier and ghosts are real skiers, over the scene
// files of the demo data set handed in as the loading state would have
// loaded them.
class DemoTrackLiveMode : public RaceTesting::LoadedFilesMode<RunLiveMode>
{
public:
    using LoadedFilesMode::LoadedFilesMode;
    void InitScene() override { RaceLiveMode::InitScene(); }
};

class DemoTrackFixture : public LiveRunFixture
{
protected:
    static constexpr int Weather = 0;

    void SetUp() override
    {
        LiveRunFixture::SetUp();
        if (HasFatalFailure())
            return;
        dataFolder = MakeTempDirectory("demotrack");
        ASSERT_FALSE(dataFolder.empty());
        std::string error;
        ASSERT_TRUE(EditionTesting::WriteDemoDataSet(dataFolder, error)) << error;
        if (loadTrackId != 0)
            data.track.id = loadTrackId;
        ASSERT_TRUE(data.Load(dataFolder, error)) << error;
        settings = std::make_unique<DemoData::DemoAvatarSettings>(data.skierScene.Get(), data.skierClips);
        settings->Install();
        // The generated track comes without feature maps: the whole slope
        // counts as the race area, in light.
        const std::string textures = "textures/" + data.track.name + "/";
        files->files[textures + data.track.areaQualify] = RaceTesting::GreyPng(8, 8, 255);
        files->files[textures + "worldShadowSmall.png"] = RaceTesting::GreyPng(8, 8, 230);

        // The host answers for the generated track as the configuration does.
        host.knownTrack = data.track.id;
        host.track = RaceHost::Track();
        host.track.name = Fm3::String(data.track.name.c_str());
        host.track.startPosition = data.track.startPosition;
        host.track.benchmarkPosition = data.track.benchmarkPosition;
        host.track.qualifyArea = Fm3::String(data.track.areaQualify.c_str());
        host.track.tournamentArea = Fm3::String(data.track.areaTournament.c_str());
        for (int checkpoint : data.track.checkpoints)
            host.track.checkpoints.Append(checkpoint);
        host.hasShadowColor = true;
    }

    void TearDown() override
    {
        LiveRunFixture::TearDown();
        settings.reset();
        if (!dataFolder.empty())
            std::filesystem::remove_all(dataFolder);
    }

    // The live mode on the generated track with its scene set up.
    void MakeDemoMode(int raceType, bool video = false)
    {
        auto mode = std::make_unique<DemoTrackLiveMode>(&journal);
        mode->realSkiers = true;
        LoadDemoTrack(*mode);
        ASSERT_TRUE(mode->Init(0, video, data.track.id, Weather, raceType));
        mode->InitScene();
        ads = std::make_unique<ResetNotingAds>(&journal);
        mode->mpAdStatistics = ads.get();
        live = std::move(mode);
    }

    // The track's scene and sky as the mode's loaded files.
    template <class Mode>
    void LoadDemoTrack(RaceTesting::LoadedFilesMode<Mode>& mode) const
    {
        mode.AddTrackScene(data.track.name, data.trackRoot, data.curves, data.zones);
        const std::string sky = "scene/" + data.track.name + "/sbox";
        mode.loaded[sky] = Stream(sky);
    }

    // The objects of a stream of the data set.
    std::vector<Fm3::Pointer<Fm3::Object>> Stream(const std::string& path) const
    {
        std::vector<Fm3::Pointer<Fm3::Object>> objects;
        const std::string bytes = ReadFileText(dataFolder + "/" + path + ".fmof");
        files->files[path + ".fmof"] = bytes;
        Fm3::Pointer<Fm3::StreamLoader> loader =
            Fm3::CreateStreamLoader(files.Get(), Fm3::String(path.c_str()), nullptr);
        EXPECT_TRUE(loader && loader->IsLoaded() && !loader->HasFailed()) << path;
        if (loader && loader->IsLoaded())
        {
            for (int i = 0; i < loader->GetObjects().GetQuantity(); ++i)
                objects.push_back(loader->GetObjects()[i]);
        }
        return objects;
    }

    // The scripted input as the player's keys: each input type's key goes
    // down or up at its time since the start.
    void ApplyScript(double raceTime)
    {
        static constexpr int Keys[] = {RaceLiveMode::KeyLeft,       RaceLiveMode::KeyRight,
                                       RaceLiveMode::KeyAccelerate, RaceLiveMode::KeyBrake,
                                       RaceLiveMode::KeyJump,       RaceLiveMode::KeyCarve};
        while (nextInput < script.size() && script[nextInput].time <= raceTime)
        {
            const DemoData::ScriptedInput& input = script[nextInput++];
            const int code = live->GetKeyCode(Keys[input.type]);
            if (input.value)
                system.keysDown[code] = true;
            else
                system.keysDown.erase(code);
        }
    }

    // From the countdown, the script's keys drive the own skier in frames of
    // frameTime until its run ends or the limit; the race time at the end.
    double DriveRun(double limitSeconds, double frameTime = 0.02)
    {
        nextInput = 0;
        live->Update(frameTime);
        ApplyScript(0.0);
        live->Update(frameTime);
        double raceTime = 0.0;
        while (TopName() == "StateRaceLiveRacing" && raceTime < limitSeconds)
        {
            raceTime += frameTime;
            application.SetTime(1000.0 + raceTime);
            ApplyScript(raceTime);
            live->Update(frameTime);
        }
        system.keysDown.clear();
        return raceTime;
    }

    // A training run driven on the keys to the finish within the limit: a
    // copy of its record; the mode goes afterwards.
    Fm3::Pointer<RaceData> DriveTrainingRun(const std::vector<DemoData::ScriptedInput>& keys,
                                            double limitSeconds)
    {
        MakeDemoMode(RaceLiveMode::Training);
        if (!live)
            return {};
        Enter<StateRaceLiveStarting>();
        script = keys;
        DriveRun(limitSeconds);
        Fm3::Avatar* own = live->GetOwnSkier();
        RaceData* driven = own ? own->GetRecord() : nullptr;
        EXPECT_NE(driven, nullptr);
        if (!driven)
            return {};
        EXPECT_EQ(driven->mStatus, RaceData::Finished);
        Fm3::Pointer<RaceData> copy(dynamic_cast<RaceData*>(driven->Copy().Get()));
        live->CloseHudElements();
        live.reset();
        return copy;
    }

    // The edition's track to load in place of the generated one (0).
    int loadTrackId = 0;
    std::string dataFolder;
    DemoData::DemoDataSet data;
    std::unique_ptr<DemoData::DemoAvatarSettings> settings;
    std::vector<DemoData::ScriptedInput> script = DemoData::DemoRun::DefaultScript(150.0);
    std::size_t nextInput = 0;
};

} // namespace DemoTrackTesting
