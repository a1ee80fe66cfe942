#pragma once

// Test support of the send and result states of a live race: a live race
// mode over a running system with the edition's texts and layouts, whose
// own skier is a scripted racer; the states the send and result states hand
// over to (start menu, countdown, new game, replay) are noted and stood in
// for by an idle state, so that only the two states under test run.

#include "game/race/RaceTestSupport.h"
#include "tools/demodata/gui/ScreenTestSupport.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/text/TextTable.h"
#include "engine/gui/widget/GuiImage.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/mode/ModeStack.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/StateRaceLiveFinished.h"
#include "game/race/live/StateRaceLiveSendGame.h"
#include "game/settings/profile/GameProfileConfig.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace LiveSendTesting
{

using RaceTesting::FakeRacer;
using RaceTesting::Journal;

// Where a state change of the mode led instead of the other states.
class ParkedState : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};

// An element that only carries a command's name.
class CommandElement : public Fm3::GuiElement
{
public:
    CommandElement(Fm3::GuiElementHost* host, const char* name)
        : GuiElement(host, Fm3::String(name), 0.1f, 0.1f)
    {
    }
    void Update(float) override {}
};

// The live race mode without a scene: racers are the test's; the state
// changes are noted by type name, and every state but the two under test
// is stood in for by the parked state.
class SendTestMode : public RaceLiveMode
{
public:
    explicit SendTestMode(Journal* journal) : journal(journal) { RegisterState(new ParkedState); }

    void InitScene() override {}
    void SetState(const Fm3::Rtti* type) override
    {
        journal->push_back(std::string("state ") + type->GetName());
        if (type == &StateRaceLiveSendGame::ClassType() || type == &StateRaceLiveFinished::ClassType() ||
            type == &ParkedState::ClassType())
            RaceLiveMode::SetState(type);
        else
            RaceLiveMode::SetState(&ParkedState::ClassType());
    }
    void SetOwnSkier(Fm3::Avatar* racer) { mpOwnSkier = racer; }

    FakeRacer* AddRacer(const std::string& name)
    {
        auto* racer = new FakeRacer(this, name, nullptr);
        AddAvatar(racer);
        return racer;
    }

    Fm3::ModeState* GetTop() const { return mpStack->GetTop(); }
    template <class State>
    State* Registered() const
    {
        Fm3::Pointer<Fm3::ModeState>* found =
            mpStack->GetRegistry().Find(Fm3::String(State::ClassType().GetName()));
        return found ? dynamic_cast<State*>(found->Get()) : nullptr;
    }
    // The last state asked for, without "state ".
    std::string LastState() const
    {
        for (auto it = journal->rbegin(); it != journal->rend(); ++it)
        {
            if (it->compare(0, 6, "state ") == 0)
                return it->substr(6);
        }
        return std::string();
    }

    Journal* journal;
};

// The host double that keeps the bonus code.
class SendHost : public RaceTesting::RaceHostDouble
{
public:
    using RaceHostDouble::RaceHostDouble;
    void SetCodeText(const std::u16string& text) override { codeText = text; }
    const Fm3::String* GetFlagSource(const Fm3::String& edition) override
    {
        flag = Fm3::String("flag_") + edition;
        return &flag;
    }
    Fm3::String flag;
    std::u16string codeText;
};

// The application: events first to the session (when there is one), then
// to the mode; the network error box notes the online deadline it sees.
class SendApplication : public RaceTesting::EventApplication
{
public:
    using EventApplication::EventApplication;
    bool ShowNetworkError(int code, Fm3::String& dialogName, const std::u16string& message) override
    {
        errors.push_back(code);
        if (mode)
            deadlinesAtError.push_back(mode->onlineDeadline);
        return EventApplication::ShowNetworkError(code, dialogName, message);
    }
    RaceLiveMode* mode = nullptr;
    std::vector<int> errors;
    std::vector<double> deadlinesAtError;
};

inline std::u16string SendWide(const std::string& text)
{
    std::u16string wide;
    Fm3::Utf8ToWide(wide, text);
    return wide;
}

// The running system with the edition's texts and layouts, a profile list
// with the active profile "skier", and the live mode on track 7 (checkpoints
// at 300, 900 and 1500 m) in weather 2 of the race type the test picks.
class LiveSendFixture : public ::testing::Test
{
protected:
    static constexpr int Track = 7;
    static constexpr int Weather = 2;

    LiveSendFixture() : application(&deletions), system(&deletions), host(&journal) {}

    void SetUp() override
    {
        EditionTesting::InstallFactories();
        guiFiles = new ScreenTesting::FolderFiles(ScreenTesting::EditionFolder());
        strings.reset(
            Fm3::LoadXmlDocument(Fm3::String(DemoData::EditionScreens::Texts), guiFiles.Get(), &application));
        ASSERT_NE(strings, nullptr);
        layouts.reset(Fm3::LoadXmlDocument(Fm3::String(DemoData::EditionScreens::Layouts), guiFiles.Get(),
                                           &application));
        ASSERT_NE(layouts, nullptr);
        auto* texts = new Fm3::TextTable(strings->FirstChildElement());
        texts->SetEdition(Fm3::String("demo"));
        texts->SetLanguage(Fm3::String("en"));
        ASSERT_TRUE(system.Startup(Fm3::Pointer<Fm3::FileIO>(new SystemDoubles::MemoryFileIO), commandLine,
                                   texts, nullptr, &application));
        system.renderer = &renderer;
        gui = std::make_unique<ScreenTesting::GameLikeGui>(guiFiles.Get());
        ASSERT_TRUE(gui->Initialize(layouts->FirstChildElement()->FirstChildElement(), nullptr));
        system.SetGuiSystem(gui.get());

        auto* document = new TiXmlDocument("ProfileConfig.xml");
        document->Parse(
            "<profiles active=\"skier\"><profile id=\"skier\"/><profile id=\"rival\"/></profiles>", nullptr,
            TIXML_ENCODING_UTF8);
        ASSERT_TRUE(profiles.Load(document));
        active = profiles.Find(Fm3::String("skier"));
        ASSERT_NE(active, nullptr);
        ProfileConfig::SetNickname(active, u"Skier");
        host.profileConfig = &profiles;
        host.activeProfile = active;
        host.track.checkpoints.Append(300);
        host.track.checkpoints.Append(900);
        host.track.checkpoints.Append(1500);
        application.SetTime(100.0);
    }

    void TearDown() override
    {
        EndMode();
        application.onEvent = nullptr;
        if (gui)
        {
            gui->CloseAllDialogs();
            gui->Update(0.0);
        }
        system.SetGuiSystem(nullptr);
        gui.reset();
        system.renderer = nullptr;
    }

    // The mode leaves its state and goes.
    void EndMode()
    {
        if (mode)
        {
            mode->SetState(&ParkedState::ClassType());
            mode->CloseHudElements();
        }
        application.mode = nullptr;
        mode.reset();
        own = nullptr;
    }

    // The mode of the race type with an own skier that finished in the
    // final time, having passed the three checkpoints.
    void StartMode(int raceType, int finalTime = 61234)
    {
        mode = std::make_unique<SendTestMode>(&journal);
        ASSERT_TRUE(
            mode->Init(raceType == RaceLiveMode::Tournament ? 5 : 0, false, Track, Weather, raceType));
        application.mode = mode.get();
        own = mode->AddRacer("own");
        RaceData* run = own->GetRecord();
        run->mpPlayerData = new PlayerData;
        run->mpPlayerData->mName = u"Skier";
        run->mpPlayerData->mEdition = Fm3::String("demo");
        run->mTrackId = Track;
        run->mWeatherId = Weather;
        run->mRaceType = raceType;
        run->mpKeyEvents = new Fm3::KeyEventStream;
        run->mpKeyEvents->AddKeyEvent(0, 2, true);
        run->mpKeyEvents->AddKeyEvent(150, 0, true);
        run->mpKeyEvents->AddKeyEvent(300, 0, false);
        run->mStatus = RaceData::Finished;
        run->mFinalTime = finalTime;
        run->mDistance = 1500;
        for (int t : {finalTime / 5, finalTime / 2, finalTime})
            run->mCheckpointTimes.Append(t);
        own->runTime = finalTime;
        mode->SetOwnSkier(own);
        mode->SetFocusAvatar(own);
    }

    // A run record of another player on the track, of the race type.
    static Fm3::Pointer<RaceData> OtherRun(const char* name, int raceType, int finalTime)
    {
        Fm3::Pointer<RaceData> run(new RaceData);
        run->mpPlayerData = new PlayerData;
        run->mpPlayerData->mName = SendWide(name);
        run->mpPlayerData->mEdition = Fm3::String("demo");
        run->mpKeyEvents = new Fm3::KeyEventStream;
        run->mTrackId = Track;
        run->mWeatherId = Weather;
        run->mRaceType = raceType;
        run->mStatus = RaceData::Finished;
        run->mFinalTime = finalTime;
        for (int t : {finalTime / 5, finalTime / 2, finalTime})
            run->mCheckpointTimes.Append(t);
        return run;
    }

    // The text of a dialog's text element; "<none>" without one.
    static std::string Text(Fm3::GuiElement* element, const std::string& id)
    {
        auto* dialog = dynamic_cast<Fm3::GuiDialog*>(element);
        Fm3::GuiElement* found =
            dialog ? dialog->FindElement(Fm3::String(id.c_str()), Fm3::GuiText::ClassType()) : nullptr;
        if (!found)
            return "<none>";
        return SystemDoubles::Narrow(static_cast<Fm3::GuiText*>(found)->GetText());
    }

    static Fm3::ColorRGBA Tint(Fm3::GuiElement* element, const std::string& id)
    {
        auto* dialog = dynamic_cast<Fm3::GuiDialog*>(element);
        Fm3::GuiElement* found =
            dialog ? dialog->FindElement(Fm3::String(id.c_str()), Fm3::GuiImage::ClassType()) : nullptr;
        return found ? static_cast<Fm3::GuiImage*>(found)->GetColor() : Fm3::ColorRGBA(-1, -1, -1, -1);
    }

    // The names of the open dialogs, bottom first, after the GUI's update.
    std::vector<std::string> OpenDialogs()
    {
        gui->Update(0.0);
        std::vector<std::string> names;
        for (int i = 0; i < gui->GetStackQuantity(); ++i)
        {
            Fm3::GuiDialog* dialog = gui->GetDialog(i);
            if (dialog && !dialog->IsClosing())
                names.push_back(dialog->GetName().GetText());
        }
        return names;
    }

    // A command of an element of that name.
    bool Command(Fm3::ModeState* state, const char* name)
    {
        CommandElement element(gui.get(), name);
        return state->OnCommand(&element);
    }

    static Fm3::KeyEvent Key(int keyId, int state)
    {
        return Fm3::KeyEvent(0, keyId, 0, state, Fm3::MouseEvent(0.0f, 0.0f));
    }

    Journal journal;
    SystemDoubles::Journal deletions;
    Fm3::CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    SendApplication application;
    RaceTesting::RaceSystem system;
    SendHost host;
    Fm3::RecordingRenderer renderer;
    Fm3::Pointer<ScreenTesting::FolderFiles> guiFiles;
    std::unique_ptr<TiXmlDocument> strings;
    std::unique_ptr<TiXmlDocument> layouts;
    std::unique_ptr<ScreenTesting::GameLikeGui> gui;
    GameProfileConfig profiles;
    Profile* active = nullptr;
    std::unique_ptr<SendTestMode> mode;
    FakeRacer* own = nullptr;
};

} // namespace LiveSendTesting
