#pragma once

// Test support of the live run states: a live race mode on track 7 over a
// running system whose GUI is started over the edition's layouts, with
// scripted racers for the own skier and the ghosts (or the real skiers when
// the test asks), a profiles list over a file of the test's own folder, a
// start beep to hear, race ads that note their reset, and the commands of
// the opened dialogs' buttons.

#include "engine/platform/TempDirectory.h"
#include "game/race/RaceHudSupport.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/foundation/LineCapture.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/gui/element/GuiContainer.h"
#include "engine/runtime/app/AdStatistics.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/SoundNode.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/settings/profile/GameProfileConfig.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"

#include <tinyxml.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace LiveRunTesting
{

using RaceTesting::FakeRacer;
using RaceTesting::Journal;

// A scripted racer that notes its inputs and may replay a recorded run.
class RunRacer : public FakeRacer
{
public:
    using FakeRacer::FakeRacer;
    void SetInput(int type, std::uint8_t value) override
    {
        journal->push_back(name + " input " + std::to_string(type) + " " + std::to_string(value));
    }
    void StartPhysics() override
    {
        FakeRacer::StartPhysics();
        journal->push_back(name + " StartPhysics");
    }
    void SetRecordedRun(RaceData* run) { recordedRecord = run; }
};

// The race ads, noting their reset.
class ResetNotingAds : public AdStatistics
{
public:
    explicit ResetNotingAds(Journal* journal) : journal(journal) {}
    void Reset() override { journal->push_back("ads Reset"); }
    Journal* journal;
};

// A race mode without a first state or a scene whose own skier is the
// scripted racer "own"; it counts its polls of the keys.
template <class Mode>
class RunMode : public Mode
{
public:
    explicit RunMode(Journal* journal) : journal(journal) {}

    void EnterFirstState() override {}
    void InitScene() override {}

    bool PollKeys() override
    {
        ++polls;
        return Mode::PollKeys();
    }

    // The own skier "own" with the player's data, the credit and the best
    // time in its record, added as the mode's own skier.
    RunRacer* AddOwnRacer(PlayerData* playerData, int credit, int bestTime)
    {
        own = new RunRacer(this, "own", journal);
        own->GetRecord()->mpPlayerData = playerData;
        own->GetRecord()->mCredit = credit;
        own->GetRecord()->mBestTime = bestTime;
        this->AddAvatar(own);
        this->mpOwnSkier = own;
        return own;
    }

    Journal* journal;
    RunRacer* own = nullptr;
    int polls = 0;
};

// The live mode whose own skier and ghosts are scripted racers (the real
// skiers with realSkiers), noting what the countdown asks of it.
class RunLiveMode : public RunMode<RaceLiveMode>
{
public:
    using RunMode::RunMode;

    Fm3::Avatar* CreateOwnSkier(PlayerData* playerData, int bestTime) override
    {
        journal->push_back("CreateOwnSkier " + std::to_string(bestTime));
        player = playerData;
        if (realSkiers)
            return RaceLiveMode::CreateOwnSkier(playerData, bestTime);
        return AddOwnRacer(playerData, credit, bestTime);
    }

    bool CreateGhostAvatars(bool noPhysics) override
    {
        journal->push_back(noPhysics ? "CreateGhostAvatars hidden" : "CreateGhostAvatars");
        if (realSkiers)
            return RaceLiveMode::CreateGhostAvatars(noPhysics);
        for (int i = 0; i < GetGhostCount(); ++i)
        {
            auto* ghost = new RunRacer(this, "ghost" + std::to_string(i), journal);
            Fm3::Pointer<RaceData> run = GetGhost(i);
            ghost->SetRecordedRun(run);
            ghost->GetRecord()->mpPlayerData = run->mpPlayerData;
            AddAvatar(ghost);
        }
        ClearGhosts();
        return true;
    }

    bool realSkiers = false;
    Fm3::Pointer<PlayerData> player;
};

// A finished or stopped run on track 7 of a player.
inline Fm3::Pointer<RaceData> LiveRunRecord(const char* nickname, int raceType, int weather,
                                            const std::vector<int>& checkpoints, int finalTime,
                                            RaceData::RunStatus status = RaceData::Finished)
{
    Fm3::Pointer<PlayerData> player(new PlayerData);
    const std::string name(nickname);
    player->mName = std::u16string(name.begin(), name.end());
    player->mEdition = Fm3::String("demo");
    Fm3::Pointer<RaceData> run(new RaceData(player, 7, weather, raceType, 0, 0));
    for (int t : checkpoints)
        run->mCheckpointTimes.Append(t);
    run->mFinalTime = finalTime;
    run->mStatus = status;
    return run;
}

inline std::string LiveRunText(RaceData* run)
{
    Fm3::String text;
    EXPECT_TRUE(RaceDataText::Encode(text, run));
    return text.GetText();
}

// The running system's text table, which the race fixture starts without.
class LiveRunTextTableSlot : public RaceTesting::RaceSystem
{
public:
    static Fm3::TextTableInterface* Fm3::System::*Slot() { return &LiveRunTextTableSlot::mpTextTable; }
};

class LiveRunFixture : public ::testing::Test, public RaceTesting::RaceFixtureBase
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        PlayerData::InitializeFactory();
        RaceData::InitializeFactory();
        Fm3::KeyEventStream::InitializeFactory();
        EditionTesting::InstallFactories();
        guiFiles = new ScreenTesting::FolderFiles(ScreenTesting::EditionFolder());
        layouts.reset(Fm3::LoadXmlDocument(Fm3::String(DemoData::EditionScreens::Layouts), guiFiles.Get(),
                                           &application));
        ASSERT_NE(layouts, nullptr);
        strings.reset(
            Fm3::LoadXmlDocument(Fm3::String(DemoData::EditionScreens::Texts), guiFiles.Get(), &application));
        ASSERT_NE(strings, nullptr);
        texts = std::make_unique<Fm3::TextTable>(strings->FirstChildElement());
        texts->SetEdition(Fm3::String("demo"));
        texts->SetLanguage(Fm3::String("en"));
        system.*LiveRunTextTableSlot::Slot() = texts.get();
        gui = std::make_unique<ScreenTesting::GameLikeGui>(guiFiles.Get());
        ASSERT_TRUE(gui->Initialize(layouts->FirstChildElement()->FirstChildElement(), nullptr));
        system.SetGuiSystem(gui.get());
        application.parameters.Set(Fm3::String("edition"), Fm3::String("demo"));
        application.SetTime(1000.0);

        folder = MakeTempDirectory("liverun");
        ASSERT_FALSE(folder.empty());
        auto* document = new TiXmlDocument((folder + "/ProfileConfig.xml").c_str());
        profiles = std::make_unique<GameProfileConfig>();
        ASSERT_TRUE(profiles->Load(document));
        profile = profiles->Add(Fm3::String("Anna"));
        ASSERT_NE(profile, nullptr);
        ProfileConfig::SetKeyAccel(profile, AccelerateKey);
        host.profileConfig = profiles.get();
        host.activeProfile = profile;

        host.track.checkpoints.Append(300);
        host.track.checkpoints.Append(900);
        host.track.checkpoints.Append(1500);
    }

    void TearDown() override
    {
        if (live)
            live->CloseHudElements();
        live.reset();
        if (gui)
        {
            gui->CloseAllDialogs();
            gui->Update(0.0);
        }
        system.SetGuiSystem(nullptr);
        gui.reset();
        system.*LiveRunTextTableSlot::Slot() = nullptr;
        host.activeProfile = nullptr;
        host.profileConfig = nullptr;
        profiles.reset();
        if (!folder.empty())
        {
            std::remove((folder + "/ProfileConfig.xml").c_str());
            ::rmdir(folder.c_str());
        }
    }

    // The live mode of that race type on track 7 in weather 2, with a scene
    // whose start beep can be heard.
    void MakeMode(int raceType)
    {
        live = std::make_unique<RunLiveMode>(&journal);
        ASSERT_TRUE(
            live->Init(raceType == RaceLiveMode::Tournament ? 5 : 0, false, host.knownTrack, 2, raceType));
        live->sceneRoot = SceneWithStartBeep();
        ads = std::make_unique<ResetNotingAds>(&journal);
        live->mpAdStatistics = ads.get();
    }

    // A scene root whose start beep (the channel beep) can be heard.
    Fm3::Pointer<Fm3::Node> SceneWithStartBeep()
    {
        Fm3::Pointer<Fm3::Node> root(new Fm3::Node);
        Fm3::Pointer<Fm3::Node> sounds(new Fm3::Node);
        sounds->SetName(Fm3::String("sounds"));
        beep = new Fm3::Channel;
        Fm3::Pointer<Fm3::SoundNode> beepNode(new Fm3::SoundNode(beep));
        beepNode->SetName(Fm3::String("startbeep_SNode"));
        sounds->AttachChild(beepNode);
        root->AttachChild(sounds);
        return root;
    }

    template <class State>
    void Enter()
    {
        live->SetState(&State::ClassType());
    }
    template <class State>
    State* Top() const
    {
        return dynamic_cast<State*>(live->GetStack()->GetTop());
    }
    std::string TopName() const { return RaceTesting::TopStateName(*live); }

    // The button of the top state's dialog pressed: its command reaches the
    // state; false when the dialog has no such element.
    bool Press(const char* button) { return RaceTesting::PressOnTop(*live, button); }

    // A key of the keyboard released (or pressed) through the mode.
    void Key(int keyId, char16_t character = 0, int state = 0)
    {
        Fm3::KeyEvent key(0, keyId, character, state, Fm3::MouseEvent(0.0f, 0.0f));
        live->OnEvent(&key);
    }

    // The GUI's frame, which links what was made.
    void GuiFrame() { gui->Update(0.0); }

    static std::string DialogText(Fm3::GuiElement* element, const char* id)
    {
        return RaceTesting::ElementText(element, id);
    }
    static Fm3::ColorRGBA Tint(Fm3::GuiElement* element, const char* id)
    {
        return RaceTesting::ElementTint(element, id);
    }
    std::string GuiText(const char* id) const
    {
        std::u16string text;
        gui->GetText(text, Fm3::String(id));
        return SystemDoubles::Narrow(text);
    }
    bool Has(const std::string& line) const { return RaceTesting::CountIn(journal, line) > 0; }

    static constexpr int AccelerateKey = 4242;
    static constexpr int KeyEscape = 16;

    Fm3::Pointer<ScreenTesting::FolderFiles> guiFiles;
    std::unique_ptr<TiXmlDocument> layouts;
    std::unique_ptr<TiXmlDocument> strings;
    std::unique_ptr<Fm3::TextTable> texts;
    std::unique_ptr<ScreenTesting::GameLikeGui> gui;
    std::string folder;
    std::unique_ptr<GameProfileConfig> profiles;
    Profile* profile = nullptr;
    std::unique_ptr<RunLiveMode> live;
    Fm3::Pointer<Fm3::Channel> beep;
    std::unique_ptr<ResetNotingAds> ads;
};

} // namespace LiveRunTesting
