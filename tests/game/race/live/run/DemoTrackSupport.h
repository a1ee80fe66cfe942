#pragma once

// Test support of live races on the demo data set's generated track: the
// data set written into a folder of the test's own and loaded, the avatar
// settings over its skier, the host answering for the track, a live mode
// with real skiers over the track's scene, and the scripted keys of a run.

#include "game/race/core/RaceSceneSupport.h"
#include "game/race/live/run/LiveRunSupport.h"

#include "game/physics/skier/Skier.h"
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
class DemoTrackLiveMode : public RunLiveMode
{
public:
    using RunLiveMode::RunLiveMode;
    void InitScene() override { RaceLiveMode::InitScene(); }
    Fm3::Object* GetLoadedObject(const Fm3::String& file, int index) override
    {
        auto found = loaded.find(file.GetText());
        if (found == loaded.end() || index < 0 || index >= static_cast<int>(found->second.size()))
            return nullptr;
        return found->second[static_cast<std::size_t>(index)];
    }
    std::map<std::string, std::vector<Fm3::Pointer<Fm3::Object>>> loaded;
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
        ASSERT_TRUE(DemoData::DemoDataSet::Write(dataFolder, error)) << error;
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
        const std::string sceneFile = "scene/" + data.track.name + "/" + data.track.name;
        auto& objects = mode->loaded[sceneFile];
        objects.push_back(data.trackRoot.Get());
        for (const auto& curve : data.curves)
            objects.push_back(curve.Get());
        for (const auto& zone : data.zones)
            mode->loaded[sceneFile + "_cam"].push_back(zone.Get());
        ASSERT_TRUE(mode->Init(0, video, data.track.id, Weather, raceType));
        mode->InitScene();
        ads = std::make_unique<ResetNotingAds>(&journal);
        mode->mpAdStatistics = ads.get();
        live = std::move(mode);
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

    // The edition's track to load in place of the generated one (0).
    int loadTrackId = 0;
    std::string dataFolder;
    DemoData::DemoDataSet data;
    std::unique_ptr<DemoData::DemoAvatarSettings> settings;
    std::vector<DemoData::ScriptedInput> script = DemoData::DemoRun::DefaultScript(150.0);
    std::size_t nextInput = 0;
};

} // namespace DemoTrackTesting
