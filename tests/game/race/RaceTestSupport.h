#pragma once

// Test support of the race modes: scriptable racers, a race mode that
// enters a recording first state, a game application double behind the
// race modes' interface, and a running test system that owns them.

#include "engine/runtime/SystemDoubles.h"
#include "engine/scene/RecordingRenderer.h"

#include "engine/foundation/stream/Stream.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/foundation/stream/StreamGroup.h"
#include "engine/runtime/app/OfflineStatRecord.h"
#include "engine/gui/element/GuiContainer.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/runtime/event/Event.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/app/RaceHost.h"
#include "game/race/core/RaceMode.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace RaceTesting
{

using Journal = std::vector<std::string>;

// A model view draws through its camera in the element's rectangle of the
// window, not across the whole window.
inline void ExpectViewportOfElement(Fm3::GuiModel& view)
{
    Fm3::Camera* camera = view.GetCamera();
    ASSERT_NE(camera, nullptr);
    float left = 0.0f, right = 0.0f, top = 0.0f, bottom = 0.0f;
    camera->GetViewport(left, right, top, bottom);
    float x = 0.0f, y = 0.0f;
    view.GetAbsolutePosition(x, y);
    EXPECT_NEAR(left, x, 1e-4f);
    EXPECT_NEAR(right, x + view.GetWidth(), 1e-4f);
    // The viewport counts from the bottom of the window up.
    EXPECT_NEAR(top, 1.0f - y, 1e-4f);
    EXPECT_NEAR(bottom, 1.0f - (y + view.GetHeight()), 1e-4f);
    EXPECT_LT(right - left, 0.99f) << "the view covers the window's width";
}

// How often the journal holds the line.
inline int CountIn(const Journal& journal, const std::string& line)
{
    return static_cast<int>(std::count(journal.begin(), journal.end(), line));
}

// The journal's lines that start with the prefix, in order.
inline std::vector<std::string> EntriesIn(const Journal& journal, const std::string& prefix)
{
    std::vector<std::string> found;
    for (const std::string& entry : journal)
    {
        if (entry.compare(0, prefix.size(), prefix) == 0)
            found.push_back(entry);
    }
    return found;
}

// Polls (a connection's or a client's update) until the condition holds;
// false once the limit has passed without it.
inline bool PollUntil(const std::function<void()>& poll, const std::function<bool()>& condition,
                      std::chrono::seconds limit = std::chrono::seconds(10))
{
    const auto end = std::chrono::steady_clock::now() + limit;
    for (;;)
    {
        poll();
        if (condition())
            return true;
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

// The GUI's dialogs closed and the GUI gone from the system.
template <class Gui, class System>
void DropGui(std::unique_ptr<Gui>& gui, System& system)
{
    if (gui)
    {
        gui->CloseAllDialogs();
        gui->Update(0.0);
    }
    system.SetGuiSystem(nullptr);
    gui.reset();
}

// The type name of the mode's top state; "<none>" without one.
inline std::string TopStateName(const Fm3::Mode& mode)
{
    Fm3::ModeState* top = mode.GetStack()->GetTop();
    return top ? top->GetType()->GetName() : "<none>";
}

// The button of the top state's dialog pressed: its command reaches the
// state; false when the dialog has no such element.
inline bool PressOnTop(const Fm3::Mode& mode, const char* button)
{
    Fm3::ModeState* top = mode.GetStack()->GetTop();
    auto* dialog = top ? dynamic_cast<Fm3::GuiContainer*>(top->GetDialog()) : nullptr;
    Fm3::GuiElement* element = dialog ? dialog->FindElementByName(Fm3::String(button)) : nullptr;
    if (!element)
        return false;
    top->OnCommand(element);
    return true;
}

// The bytes of an object stream of one node named rootName holding a child
// node for each of childNames.
inline std::string SaveNodes(const char* rootName, const std::vector<std::string>& childNames = {})
{
    Fm3::Node::InitializeFactory();
    Fm3::SphereBV::InitializeFactory();
    Fm3::Pointer<Fm3::Node> root(new Fm3::Node);
    root->SetName(Fm3::String(rootName));
    for (const std::string& childName : childNames)
    {
        Fm3::Pointer<Fm3::Node> child(new Fm3::Node);
        child->SetName(Fm3::String(childName.c_str()));
        root->AttachChild(child);
    }
    Fm3::StreamGroup group{Fm3::String(rootName)};
    group.Insert(root);
    group.DistributeObjects();
    Fm3::Stream* stream = group.GetStream(Fm3::String(rootName));
    char* buffer = nullptr;
    int length = 0;
    if (!stream || !stream->Save(buffer, length))
        return std::string();
    std::string bytes(buffer, static_cast<std::size_t>(length));
    Fm3::System::Deallocate(buffer);
    return bytes;
}

// A racer whose step needs, events and answers the test sets. Every step,
// opacity and deletion goes into the shared journal as "<name> step",
// "<name> alpha <a>", "<name> deleted".
class FakeRacer : public Fm3::Avatar
{
public:
    FakeRacer(RaceModeInterface* mode, std::string racerName, Journal* journal)
        : Avatar(mode), name(std::move(racerName)), journal(journal)
    {
        ownRecord = new RaceData;
        ownRecord->mStatus = RaceData::Running;
        mainCamera = new Fm3::PerspectiveCamera;
        secondaryCamera = new Fm3::PerspectiveCamera;
        thirdCamera = new Fm3::PerspectiveCamera;
    }
    ~FakeRacer() override
    {
        if (journal)
            journal->push_back(name + " deleted");
    }

    // A replay of a run recorded with that final time (ms).
    void SetRecorded(int finalTime)
    {
        recordedRecord = new RaceData;
        recordedRecord->mFinalTime = finalTime;
    }

    void SetInput(int, std::uint8_t) override {}
    void StartPhysics() override { started = true; }
    int GetStepForTime(double) override { return stepsNeeded; }
    void StepPhysics() override
    {
        ++stepsTaken;
        runTime += 10;
        if (journal)
            journal->push_back(name + " step");
        if (onStep)
            onStep(stepsTaken);
    }
    void Update(double t) override { updatedAt = t; }
    void Reset(const Fm3::Matrix3f&, const Fm3::Vector3f&) override {}
    int GetSpeed() override { return speed; }
    Fm3::Vector3f GetVelocity() override { return Fm3::Vector3f(0.0f, 0.0f, 0.0f); }
    void SetOpacity(float a) override { opacity = a; }
    void SetSoundVolume(float volume) override { soundVolume = volume; }
    void PauseSounds(bool paused) override { soundsPaused = paused; }
    bool HasPhysics() override { return true; }
    void UpdateRules(const Fm3::Vector3f&, const Fm3::Vector3f&, double, double) override {}
    int GetFinalTime() override { return runTime; }
    Fm3::Vector3f GetPosition() override { return place; }
    double GetTrackPosition() override { return trackPosition; }
    int GetTrackPositionInt() override { return static_cast<int>(trackPosition); }
    double GetAirDistance() override { return airDistance; }
    Fm3::Camera* GetCamera() override { return mainCamera; }
    Fm3::Camera* GetSecondaryCamera() override { return secondaryCamera; }
    Fm3::Camera* GetFreeCamera() override { return thirdCamera; }
    int SetCameraMode(int mode) override { return chaseMode = mode; }
    int GetCameraMode() override { return chaseMode; }

    std::string name;
    Journal* journal;
    int stepsNeeded = 0;
    int stepsTaken = 0;
    // The run time in ms; each step adds 10.
    int runTime = 0;
    // Called after each step with the number of steps taken so far.
    std::function<void(int)> onStep;
    bool started = false;
    double updatedAt = -1.0;
    float opacity = -1.0f;
    float soundVolume = -1.0f;
    bool soundsPaused = false;
    Fm3::Vector3f place{0.0f, 0.0f, 0.0f};
    double trackPosition = 0.0;
    // The soft-limited speed in mm/s and the length of the jump in the air.
    int speed = 0;
    double airDistance = 0.0;
    int chaseMode = 0;
    Fm3::Pointer<Fm3::Camera> mainCamera;
    Fm3::Pointer<Fm3::Camera> secondaryCamera;
    Fm3::Pointer<Fm3::Camera> thirdCamera;
};

// An event a fake racer posts, named for the journal.
class NamedEvent : public Fm3::Event
{
public:
    explicit NamedEvent(std::string eventName) : name(std::move(eventName)) {}
    std::string name;
};

// The game application as the race modes see it: its answers are set by
// the test, the calls it receives go into the journal.
class RaceHostDouble : public RaceHost
{
public:
    explicit RaceHostDouble(Journal* journal) : journal(journal) { current = this; RegisterAccessor(&Current); }
    ~RaceHostDouble() override
    {
        current = nullptr;
        RegisterAccessor(nullptr);
    }

    bool GetTrack(int trackId, Track& out) override
    {
        if (trackId != knownTrack)
            return false;
        out = track;
        return true;
    }
    void GetEcoModelFiles(int, Fm3::Array<Fm3::String>& files) override
    {
        for (const std::string& file : ecoModels)
            files.Append(Fm3::String(file.c_str()));
    }
    float GetViewDistanceMetres() override { return viewDistance; }
    void GetEcoSystems(int, std::vector<EcoSystemSetting>& systems) override
    {
        systems.insert(systems.end(), ecoSystems.begin(), ecoSystems.end());
    }
    bool GetSkierShadowColor(int, bool snowfall, Fm3::ColorRGBA& color) override
    {
        if (!hasShadowColor)
            return false;
        color = snowfall ? snowyShadow : sunnyShadow;
        return true;
    }
    const Fm3::String* GetFlagSource(const Fm3::String& edition) override
    {
        const auto found = flags.find(edition.GetText());
        if (found == flags.end())
            return nullptr;
        flag = Fm3::String(found->second.c_str());
        return &flag;
    }
    int GetParticleLevel() override { return particleLevel; }
    int GetSceneryLevel() override { return sceneryLevel; }
    // The quality values are kept; scenery and particles answer them.
    void SetQualitySettings(const int values[6]) override
    {
        quality.assign(values, values + 6);
        sceneryLevel = values[3];
        particleLevel = values[4];
    }
    void SetParticleSetting(int level) override
    {
        journal->push_back("SetParticleSetting " + std::to_string(level));
        particleLevel = level;
    }
    Fm3::String GetMusicFile(int) override { return Fm3::String(musicFile.c_str()); }
    Fm3::String GetSoundFile() override { return Fm3::String(soundFile.c_str()); }
    bool GetVideoFiles(Fm3::String& intro, Fm3::String& outro, Fm3::String& music) override
    {
        if (!hasVideo)
            return false;
        intro = Fm3::String(videoIntro.c_str());
        outro = Fm3::String(videoOutro.c_str());
        music = Fm3::String(videoMusic.c_str());
        return true;
    }
    bool IsHqVideo() const override { return hqVideo; }
    float GetMusicVolume() override { return musicVolume; }
    float GetAvatarVolume() override { return avatarVolume; }
    int GetHint() override { return hint; }
    void SetHint(int value) override
    {
        journal->push_back("SetHint " + std::to_string(value));
        hint = value;
    }
    int GetKeyCamera() override { return keyCamera; }
    int GetVideoFocus() override { return videoFocus; }
    void SetVideoFocus(int focus) override
    {
        journal->push_back("SetVideoFocus " + std::to_string(focus));
        videoFocus = focus;
    }
    int GetVideoCamera() override { return videoCamera; }
    bool GetShowGhosts() override { return showGhosts; }
    ProfileConfig* GetProfileConfig() override { return profileConfig; }
    Profile* GetActiveProfile() override { return activeProfile; }
    Fm3::NetworkSession* GetSession() override { return session; }
    void AddPlayStatistics(const Fm3::OfflineStatRecord& record) override { playStatistics.push_back(record); }
    void StoreAdStatistics(AdStatistics*, int trackId, bool replay) override
    {
        journal->push_back("StoreAdStatistics " + std::to_string(trackId) + " " + std::to_string(replay));
    }
    Fm3::LoadingScreen* GetLoadingScreen() override { return loadingScreen; }
    void LoadPictureScreen(const Fm3::String& picture) override
    {
        journal->push_back(std::string("LoadPictureScreen ") + picture.GetText());
    }
    Fm3::LoadingScreen* GetPictureScreen(const Fm3::String&) override { return pictureScreen; }
    void LoadAvatarTextures(Fm3::StateLoadingLegacy&) override { journal->push_back("LoadAvatarTextures"); }
    void LoadSkierScene(Fm3::StateLoadingLegacy&) override { journal->push_back("LoadSkierScene"); }
    void DrawGui() override { journal->push_back("DrawGui"); }
    Fm3::GuiElement* CreateDialog(const Fm3::String& name, bool modal, int animation, bool centred) override
    {
        journal->push_back(std::string("CreateDialog ") + name.GetText() + " " + std::to_string(modal) + " " +
                           std::to_string(animation) + " " + std::to_string(centred));
        return dialog;
    }
    void ShowMessageBox(const Fm3::String& textId) override
    {
        journal->push_back(std::string("ShowMessageBox ") + textId.GetText());
    }
    Fm3::String GetCommandName(Fm3::GuiElement* command) override
    {
        return command == dialog ? Fm3::String(commandName.c_str()) : Fm3::String();
    }
    void CloseElement(Fm3::GuiElement*) override { journal->push_back("CloseElement"); }
    void SwitchToMenu() override { journal->push_back("SwitchToMenu"); }
    void SwitchToMenuWithMessage(const Fm3::String& textId) override
    {
        journal->push_back(std::string("SwitchToMenuWithMessage ") + textId.GetText());
    }
    void PlayMenuMusic(bool play) override { journal->push_back(play ? "MenuMusic play" : "MenuMusic stop"); }
    int GetSkiStyleCount() override { return skiStyles; }
    Fm3::Pointer<Fm3::Node> CreateSki(int skiStyle) override
    {
        journal->push_back("CreateSki " + std::to_string(skiStyle));
        if (skiStyles <= 0)
            return Fm3::Pointer<Fm3::Node>();
        // As the edition's ski display: the camera the start menus look
        // through lies in the ski's scene.
        Fm3::Pointer<Fm3::Node> ski(new Fm3::Node);
        Fm3::Pointer<Fm3::Camera> camera(new Fm3::PerspectiveCamera);
        camera->SetName(Fm3::String("cam_guiShape2"));
        ski->AttachChild(camera);
        return ski;
    }
    bool ApplyAvatarAppearance(Fm3::Node*, int suitStyle, int skiStyle, float, float, const int equipment[3],
                               bool fullBright, bool textureLayers) override
    {
        journal->push_back("ApplyAvatarAppearance " + std::to_string(suitStyle) + " " + std::to_string(skiStyle) +
                           " " + std::to_string(equipment[0]) + " " + std::to_string(equipment[1]) + " " +
                           std::to_string(equipment[2]) + " " + std::to_string(fullBright) + " " +
                           std::to_string(textureLayers));
        return true;
    }

    Journal* journal;
    int knownTrack = 7;
    Track track;
    // The ski styles the edition has; without any no ski display is made.
    int skiStyles = 0;
    std::vector<std::string> ecoModels;
    std::string musicFile;
    std::string soundFile;
    // The edition's video entry.
    bool hasVideo = false;
    std::string videoIntro;
    std::string videoOutro;
    std::string videoMusic;
    bool hqVideo = false;
    float musicVolume = 0.8f;
    float avatarVolume = 0.6f;
    int hint = 0;
    int keyCamera = -1;
    int videoFocus = 0;
    int videoCamera = 0;
    bool showGhosts = true;
    // The profiles, the active one and the login the test gives the races.
    ProfileConfig* profileConfig = nullptr;
    Profile* activeProfile = nullptr;
    Fm3::NetworkSession* session = nullptr;
    std::vector<Fm3::OfflineStatRecord> playStatistics;
    Fm3::LoadingScreen* loadingScreen = nullptr;
    Fm3::LoadingScreen* pictureScreen = nullptr;
    // The six quality values last set; empty before.
    std::vector<int> quality;
    Fm3::GuiElement* dialog = nullptr;
    std::string commandName;
    float viewDistance = 1000.0f;
    std::vector<EcoSystemSetting> ecoSystems;
    bool hasShadowColor = false;
    Fm3::ColorRGBA sunnyShadow;
    Fm3::ColorRGBA snowyShadow;
    int particleLevel = 0;
    int sceneryLevel = -1;
    // The flag picture of each edition; none for an edition not there.
    std::map<std::string, std::string> flags;
    Fm3::String flag;

private:
    static RaceHost* Current() { return current; }
    static inline RaceHostDouble* current = nullptr;
};

// A race mode whose first state is recorded, and whose ghost part makes the
// racers the test scripts.
class TestRaceMode : public RaceMode
{
public:
    explicit TestRaceMode(Journal* journal) : journal(journal) {}

    void EnterFirstState() override { journal->push_back("EnterFirstState"); }
    void InitScene() override { journal->push_back("InitScene"); }
    bool CreateGhostAvatars(bool noPhysics) override
    {
        journal->push_back(noPhysics ? "CreateGhostAvatars" : "CreateGhostAvatars physics");
        for (const auto& make : ghosts)
            AddAvatar(make(this));
        return true;
    }

    FakeRacer* AddRacer(const std::string& racerName)
    {
        auto* racer = new FakeRacer(this, racerName, journal);
        AddAvatar(racer);
        return racer;
    }

    Journal* journal;
    // Called by CreateGhostAvatars, one racer each.
    std::vector<std::function<Fm3::Avatar*(TestRaceMode*)>> ghosts;
};

// An application that hands each dispatched event to the test while it
// lives (the race mode deletes it afterwards).
class EventApplication : public SystemDoubles::TestApplication
{
public:
    using TestApplication::TestApplication;
    void OnEvent(Fm3::Event* event) override
    {
        if (onEvent)
            onEvent(event);
    }
    void SetTime(double t) { time = t; }
    // The mode whose top state the GUI's commands reach, while a test sets
    // one (the race mode is the test's, never the application's).
    Fm3::Mode* GetMode() override { return commandMode ? commandMode : TestApplication::GetMode(); }
    std::function<void(Fm3::Event*)> onEvent;
    Fm3::Mode* commandMode = nullptr;
};

// The running system: keys and the cursor as the test sets them; the
// characters' scan codes are their code points.
class RaceSystem : public SystemDoubles::TestSystem
{
public:
    using TestSystem::TestSystem;
    int ScanCodeFromChar(char16_t c) override { return static_cast<int>(c); }
    int GetScanCode(int, int keyId) override { return 1000 + keyId; }
    bool IsKeyDown(int code) override { return keysDown.count(code) > 0; }
    // Sleeps for real once a test asks for it (realSleep), as the game's
    // system does.
    void Sleep(int milliseconds) override
    {
        if (realSleep)
            std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
    }
    void ShowCursor(int visible) override { cursorVisible = visible; }
    void SetGuiSystem(Fm3::GuiSystemInterface* gui) { mpGuiSystem = gui; }
    // The text table the system owns from now on (the one before deleted).
    void SetTextTable(Fm3::TextTableInterface* table)
    {
        delete mpTextTable;
        mpTextTable = table;
    }
    // The connection the system owns from now on (the one before deleted).
    void SetConnection(Fm3::MmxConnectionInterface* connection)
    {
        delete mpConnection;
        mpConnection = connection;
    }
    Fm3::String GetDesktopFolder() override { return Fm3::String(desktopFolder.c_str()); }
    Fm3::String GetDateTimeText() override { return Fm3::String(dateTimeText.c_str()); }
    std::map<int, bool> keysDown;
    std::string desktopFolder;
    std::string dateTimeText;
    int cursorVisible = -1;
    bool realSleep = false;
};

// A running system over the given file access, with the application, the
// GUI double, the recording renderer and the host double; the race mode is
// the test's.
template <class FileAccess>
class RaceSystemFixture
{
public:
    explicit RaceSystemFixture(FileAccess* fileAccess)
        : application(&deletions), system(&deletions), host(&journal), files(fileAccess)
    {
        started = system.Startup(files.Get(), commandLine, nullptr, nullptr, &application);
        system.renderer = &renderer;
    }
    ~RaceSystemFixture() { system.renderer = nullptr; }

    Journal journal;
    SystemDoubles::Journal deletions;
    Fm3::CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    EventApplication application;
    RaceSystem system;
    RaceHostDouble host;
    Fm3::Pointer<FileAccess> files;
    Fm3::RecordingRenderer renderer;
    bool started = false;
};

// The running system over files held in memory.
class RaceFixtureBase : public RaceSystemFixture<SystemDoubles::MemoryFileIO>
{
public:
    RaceFixtureBase() : RaceSystemFixture(new SystemDoubles::MemoryFileIO) {}
};

} // namespace RaceTesting
