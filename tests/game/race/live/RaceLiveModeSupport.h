#pragma once

// Test support of the live race mode: a running system whose keyboard,
// developer and TV flags, clock and configuration the test sets; a recording
// ad statistics object made by the application on first use; a profiles
// list over a file of the test's own folder; an optional GUI over the
// edition's layouts that notes the dialogs it opens, hides and closes; and a
// live mode whose own skier the test may set.

#include "engine/foundation/LineCapture.h"
#include "engine/platform/TempDirectory.h"
#include "game/race/RaceTestSupport.h"
#include "tools/demodata/gui/ScreenTestSupport.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/runtime/app/AdStatistics.h"
#include "engine/runtime/event/KeyEvent.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/profile/GameProfileConfig.h"
#include "game/settings/profile/Profile.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>

namespace LiveTesting
{

using RaceTesting::FakeRacer;
using RaceTesting::Journal;

// The race-ad measurement as the live mode drives it, into the journal the
// test names.
class RecordingAdStatistics : public AdStatistics
{
public:
    static inline Journal* target = nullptr;
    static AdStatistics* Create() { return new RecordingAdStatistics; }

    void SetScene(Fm3::Node* sceneRoot, Fm3::Renderer* sceneRenderer) override
    {
        scene = sceneRoot;
        renderer = sceneRenderer;
        Note("ads SetScene");
    }
    void RemoveRaceAds() override { Note("ads RemoveRaceAds"); }
    void AddRaceAd(int group, int id, const Fm3::String& textureName, const float rect[4]) override
    {
        char line[160];
        std::snprintf(line, sizeof line, "ads AddRaceAd %d %d %s %g %g %g %g", group, id,
                      textureName.GetText(), static_cast<double>(rect[0]), static_cast<double>(rect[1]),
                      static_cast<double>(rect[2]), static_cast<double>(rect[3]));
        Note(line);
    }
    void SetGroupName(int group, const Fm3::String& name) override
    {
        Note("ads SetGroupName " + std::to_string(group) + " " + name.GetText());
    }
    void CreateDebugGeometry() override { Note("ads CreateDebugGeometry"); }
    void Update(Fm3::Camera* camera, double time) override
    {
        Note(std::string("ads Update ") + (camera ? "camera " : "none ") + std::to_string(time));
    }
    void Reset() override { Note("ads Reset"); }
    void PrintDebugOutput() override { Note("ads PrintDebugOutput"); }
    void ToggleDebugDisplay() override { Note("ads ToggleDebugDisplay"); }

    // What SetScene was given last.
    Fm3::Node* scene = nullptr;
    Fm3::Renderer* renderer = nullptr;

private:
    static void Note(const std::string& line)
    {
        if (target)
            target->push_back(line);
    }
};

// The application with the developer and TV flags, the clock and the
// configuration in the test's hands.
class LiveApplication : public RaceTesting::EventApplication
{
public:
    using EventApplication::EventApplication;
    using Fm3::Application::mpAppConfig;
    using Fm3::Application::tvMode;

    // Notes the error with the box it was asked to fill and names the box
    // errorBox (when not empty) as the game does.
    bool ShowNetworkError(int code, Fm3::String& dialogName, const std::u16string& message) override
    {
        networkErrors.push_back("ShowNetworkError " + std::to_string(code) + " " + dialogName.GetText() +
                                " " + SystemDoubles::Narrow(message));
        if (!errorBox.empty())
            dialogName = Fm3::String(errorBox.c_str());
        return true;
    }
    std::vector<std::string> networkErrors;
    std::string errorBox;
};

// The system whose right Shift key (device 0, scan code of key id 32) the
// test holds down.
class LiveSystem : public RaceTesting::RaceSystem
{
public:
    using RaceSystem::RaceSystem;
    bool IsDeviceKeyDown(int device, int scanCode) override
    {
        return device == 0 && deviceKeysDown.count(scanCode) > 0;
    }
    std::set<int> deviceKeysDown;
};

// A racer that notes its inputs, keys, beams and whether its physics runs.
class InputRacer : public FakeRacer
{
public:
    using FakeRacer::FakeRacer;
    void SetInput(int type, std::uint8_t value) override
    {
        journal->push_back(name + " input " + std::to_string(type) + " " + std::to_string(value));
    }
    void OnKeyEvent(const Fm3::KeyEvent& event) override
    {
        journal->push_back(name + " key " + std::to_string(event.keyId) + " " + std::to_string(event.state));
    }
    void BeamTo() override { journal->push_back(name + " beam"); }
    bool HasPhysics() override { return physicsRunning; }
    bool physicsRunning = false;
};

// The live mode with the own skier in the test's hands.
class TestLiveMode : public RaceLiveMode
{
public:
    using RaceLiveMode::mpOwnSkier;
    void SetOwnSkier(Fm3::Avatar* racer) { mpOwnSkier = racer; }
    // A racer of the mode that is the own skier and the focus racer.
    InputRacer* AddOwnRacer(Journal* journal, const std::string& name = "own")
    {
        auto* racer = new InputRacer(this, name, journal);
        AddAvatar(racer);
        SetOwnSkier(racer);
        SetFocusAvatar(racer);
        return racer;
    }
};

// The GUI over the edition's layouts; notes every dialog it creates, hides,
// shows or closes and every alias set.
class RecordingGui : public ScreenTesting::JournalingGui
{
public:
    RecordingGui(Fm3::FileIO* files, Journal* journal) : JournalingGui(files, journal) {}
};

// The running system with the live mode's collaborators; the mode is made
// by MakeMode, the GUI by StartGui, the profiles by StartProfiles.
class LiveFixture : public ::testing::Test
{
protected:
    LiveFixture()
    {
        started = system.Startup(files.Get(), commandLine, nullptr, nullptr, &application);
        system.renderer = &renderer;
        RecordingAdStatistics::target = &journal;
        // Nothing else registers a creator in the race tests; it is taken
        // away again at the end.
        AdStatistics::RegisterCreator(&RecordingAdStatistics::Create);
    }
    ~LiveFixture() override
    {
        mode.reset();
        RaceTesting::DropGui(gui, system);
        host.activeProfile = nullptr;
        host.profileConfig = nullptr;
        profiles.reset();
        if (!folder.empty())
        {
            std::remove(profilePath.c_str());
            ::rmdir(folder.c_str());
        }
        system.renderer = nullptr;
        AdStatistics::RegisterCreator(nullptr);
        RecordingAdStatistics::target = nullptr;
    }

    void SetUp() override { ASSERT_TRUE(started); }

    // A live mode initialised for the race type on the host's track.
    TestLiveMode& MakeMode(int raceType, int tournament = 0, bool video = false, int weather = 0)
    {
        mode = std::make_unique<TestLiveMode>();
        EXPECT_TRUE(mode->Init(tournament, video, host.knownTrack, weather, raceType));
        return *mode;
    }

    // The GUI over the edition's layouts becomes the system's.
    void StartGui()
    {
        EditionTesting::InstallFactories();
        guiFiles = new ScreenTesting::FolderFiles(ScreenTesting::EditionFolder());
        layouts.reset(Fm3::LoadXmlDocument(Fm3::String(DemoData::EditionScreens::Layouts), guiFiles.Get(),
                                           &application));
        ASSERT_NE(layouts, nullptr);
        gui = std::make_unique<RecordingGui>(guiFiles.Get(), &journal);
        ASSERT_TRUE(gui->Initialize(layouts->FirstChildElement()->FirstChildElement(), nullptr));
        system.SetGuiSystem(gui.get());
    }

    // A profiles list in a file of the test's own folder with the active
    // profile "Player"; the host answers both.
    void StartProfiles()
    {
        folder = MakeTempDirectory("racelive");
        ASSERT_FALSE(folder.empty());
        profilePath = folder + "/ProfileConfig.xml";
        profiles = std::make_unique<GameProfileConfig>();
        ASSERT_TRUE(profiles->Load(new TiXmlDocument(profilePath.c_str())));
        player = profiles->Add(Fm3::String("Player"));
        ASSERT_NE(player, nullptr);
        host.profileConfig = profiles.get();
        host.activeProfile = player;
    }

    // The application's configuration over "<appconfig>" + body for the
    // edition "demo".
    void SetAppConfig(const std::string& body)
    {
        const std::string text = "<appconfig>" + body + "</appconfig>";
        auto* document = new TiXmlDocument("AppConfig.xml");
        document->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        ASSERT_FALSE(document->Error()) << document->ErrorDesc();
        auto* config = new AppConfig(document);
        application.parameters.Set(Fm3::String("edition"), Fm3::String("demo"));
        ASSERT_TRUE(config->SetAppContext(&application.parameters));
        delete application.mpAppConfig;
        application.mpAppConfig = config;
    }

    RecordingAdStatistics* Ads()
    {
        return dynamic_cast<RecordingAdStatistics*>(application.GetAdStatistics());
    }

    // A key event of the keyboard.
    static Fm3::KeyEvent Key(int keyId, char16_t character, int state)
    {
        return Fm3::KeyEvent(0, keyId, character, state, Fm3::MouseEvent(0.0f, 0.0f));
    }
    // The key pressed and released.
    void Press(int keyId, char16_t character = 0)
    {
        Fm3::KeyEvent down = Key(keyId, character, 1);
        mode->OnEvent(&down);
        Fm3::KeyEvent up = Key(keyId, character, 0);
        mode->OnEvent(&up);
    }
    // The characters typed, each pressed and released.
    void Type(const std::u16string& text)
    {
        for (char16_t c : text)
            Press(56, c);
    }

    int Count(const std::string& line) const { return RaceTesting::CountIn(journal, line); }
    // The journal's entries that start with the prefix, in order.
    std::vector<std::string> Entries(const std::string& prefix) const
    {
        return RaceTesting::EntriesIn(journal, prefix);
    }

    Journal journal;
    SystemDoubles::Journal deletions;
    Fm3::CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    LiveApplication application{&deletions};
    LiveSystem system{&deletions};
    RaceTesting::RaceHostDouble host{&journal};
    Fm3::Pointer<SystemDoubles::MemoryFileIO> files{new SystemDoubles::MemoryFileIO};
    Fm3::RecordingRenderer renderer;
    bool started = false;

    std::string folder;
    std::string profilePath;
    std::unique_ptr<GameProfileConfig> profiles;
    Profile* player = nullptr;

    Fm3::Pointer<ScreenTesting::FolderFiles> guiFiles;
    std::unique_ptr<TiXmlDocument> layouts;
    std::unique_ptr<RecordingGui> gui;
    std::unique_ptr<TestLiveMode> mode;
};

} // namespace LiveTesting
