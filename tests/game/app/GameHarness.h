#pragma once

// Test support: a Game started headless over the test system of the
// runtime, in a folder of its own, with recording parts (modes, GUI) in
// place of the classes the game makes later, and its log captured.

#include "engine/foundation/LogCapture.h"
#include "engine/platform/TempDirectory.h"
#include "engine/runtime/SystemDoubles.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/startup/Watchdog.h"
#include "engine/services/sound/SoundRenderer.h"
#include "game/app/Game.h"
#include "game/app/GameParts.h"
#include "tools/demodata/set/DemoDataSet.h"

#include <tinyxml.h>

#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace GameHarness
{

using SystemDoubles::Journal;

using SystemDoubles::Narrow;

// A mode that writes its life into the journal under its name.
class RecordingMode : public Fm3::Mode
{
public:
    RecordingMode(std::string modeName, Journal* modeJournal)
        : name(std::move(modeName)), journal(modeJournal)
    {
    }
    ~RecordingMode() override { journal->push_back("delete " + name); }

    void Draw() override {}
    void Activate() override { journal->push_back("activate " + name); }
    void Deactivate() override { journal->push_back("deactivate " + name); }
    // The frame; a mode that hands control back does it from here, and
    // goes on using itself afterwards.
    void Update(double) override
    {
        journal->push_back("update " + name);
        if (onUpdate)
        {
            onUpdate();
            journal->push_back("updated " + name);
        }
    }
    void OnEvent(Fm3::Event*) override { journal->push_back("event " + name); }

    std::string name;
    std::function<void()> onUpdate;

private:
    Journal* journal;
};

// A GUI system that keeps the layout root it is given and reads it when
// asked; its element texts come from a table.
class LayoutGui : public SystemDoubles::JournalGuiSystem
{
public:
    explicit LayoutGui(Journal* journal) : JournalGuiSystem(journal), log(journal) {}

    bool Initialize(TiXmlElement* layoutRoot, ApplicationConfig*) override
    {
        root = layoutRoot;
        log->push_back("Initialize");
        return initializes;
    }
    bool SetXmlRoot(TiXmlElement* layoutRoot) override
    {
        root = layoutRoot;
        return true;
    }
    void GetElementText(std::u16string& text, const Fm3::String& id, const Fm3::String& dialog) override
    {
        auto it = elementTexts.find(std::string(dialog.GetText()) + "_" + id.GetText());
        text = it == elementTexts.end() ? std::u16string() : it->second;
    }
    void SetWireframesVisible(bool visible) override { wireframes = visible; }

    // The ids of the layout definitions from the root on.
    std::string Layouts() const
    {
        std::string ids;
        for (const TiXmlElement* e = root; e; e = e->NextSiblingElement())
            ids += std::string(e->Value()) + ":" + (e->Attribute("id") ? e->Attribute("id") : "") + " ";
        return ids;
    }

    TiXmlElement* root = nullptr;
    bool initializes = true;
    bool wireframes = false;
    std::map<std::string, std::u16string> elementTexts;

private:
    Journal* log;
};

// The parts the game asks for, made as recording doubles.
class RecordingParts : public GameParts
{
public:
    explicit RecordingParts(Journal* partsJournal) : journal(partsJournal) {}

    Fm3::Mode* CreateSplashMode() override { return new RecordingMode("splash", journal); }
    Fm3::Mode* CreateMenuMode() override { return new RecordingMode("menu", journal); }
    Fm3::Mode* CreateRaceMode(const RaceModeRequest& request) override
    {
        requests.push_back(request);
        journal->push_back("create race " + std::to_string(request.kind));
        return new RecordingMode("race " + std::to_string(requests.size()), journal);
    }
    bool InitRaceMode(Fm3::Mode* mode, const RaceModeRequest&) override
    {
        journal->push_back("init " + static_cast<RecordingMode*>(mode)->name);
        ++initialisations;
        return initialises;
    }
    Fm3::GuiSystemInterface* CreateGuiSystem(Fm3::FileIO*) override
    {
        if (!makesGui)
            return nullptr;
        gui = new LayoutGui(journal);
        gui->texts = guiTexts;
        gui->initializes = guiInitializes;
        return gui;
    }

    std::vector<RaceModeRequest> requests;
    int initialisations = 0;
    bool initialises = true;
    bool makesGui = true;
    bool guiInitializes = true;
    std::map<std::string, std::u16string> guiTexts;
    // The one it made last (the system owns it).
    LayoutGui* gui = nullptr;

private:
    Journal* journal;
};

// The stub end of the watchdog: answers "versionhash".
class VersionWatchdog : public Fm3::Watchdog
{
public:
    std::string versionHash;

    void SetTimeout(int) override {}
    void SetParameter(const Fm3::String&, const Fm3::String&) override {}
    Fm3::String GetParameter(const Fm3::String& name) override
    {
        return name == Fm3::String("versionhash") ? Fm3::String(versionHash.c_str()) : Fm3::String();
    }
    Fm3::String GetParameters() override { return Fm3::String(); }
    bool Execute(const Fm3::String&, const Fm3::String&, const Fm3::String&, const Fm3::String&) override
    {
        return false;
    }
    void Schedule(const Fm3::String&, const Fm3::String&, const Fm3::String&, const Fm3::String&) override {}
    bool IsProcessFinished(const Fm3::String&, bool&, int&) override { return false; }
    void OpenHelpCMS() override {}
    void HandleCommand() override {}
    void LogToConsole(const std::u16string&) override {}
    int SendRequest(const Fm3::String&, const Fm3::String&, const Fm3::Array<Fm3::String>&) override
    {
        return 0;
    }
    bool GetResponse(int, bool&, Fm3::Array<Fm3::String>&) override { return false; }
    bool IsServer() const override { return false; }
};

// The test system, with a sound output that keeps the volume it was given.
class GameSystem : public SystemDoubles::TestSystem
{
public:
    explicit GameSystem(Journal* journal) : TestSystem(journal)
    {
        sound = new VolumeSound();
        mpSoundRenderer = sound;
    }
    ~GameSystem() override { delete startTexts; }

    // Answers the command line it was started with as the process command
    // line, as the platform's system does.
    Fm3::CommandLine* GetCommandLine() override { return processCommandLine; }
    // The text table the run would have loaded at its start (owned).
    void AdoptTextTable(Fm3::TextTableInterface* table)
    {
        delete mpTextTable;
        mpTextTable = table;
    }

    class VolumeSound : public Fm3::SoundRenderer
    {
    public:
        void SetMasterVolume(float newVolume) override { volume = newVolume; }
        float volume = -1.0f;
    };
    // Owned by the system.
    VolumeSound* sound;

    // The input devices and the keys held on them (device, scan code); the
    // scan codes of engine key ids and of characters (0 when not given).
    bool IsDeviceKeyDown(int device, int scanCode) override { return keysDown.count({device, scanCode}) > 0; }
    // The key codes held, as the player's keys are polled.
    bool IsKeyDown(int keyCode) override { return keyCodesDown.count(keyCode) > 0; }
    int GetInputDeviceCount() override { return inputDevices; }
    int GetScanCode(int, int keyId) override
    {
        auto it = scanCodes.find(keyId);
        return it == scanCodes.end() ? 0 : it->second;
    }
    int ScanCodeFromChar(char16_t character) override
    {
        auto it = charScanCodes.find(character);
        return it == charScanCodes.end() ? 0 : it->second;
    }
    // Keeps the command line; the text table the start gives the system
    // when the start gives none (the system owns it from then on).
    bool Startup(Fm3::Pointer<Fm3::FileIO> files, Fm3::CommandLine& commandLine,
                 Fm3::TextTableInterface* textTable, Fm3::Watchdog* watchdog,
                 Fm3::Application* application) override
    {
        processCommandLine = &commandLine;
        Fm3::TextTableInterface* table = textTable ? textTable : startTexts;
        startTexts = nullptr;
        return TestSystem::Startup(files, commandLine, table, watchdog, application);
    }
    Fm3::TextTableInterface* startTexts = nullptr;
    int inputDevices = 1;
    std::set<std::pair<int, int>> keysDown;
    std::set<int> keyCodesDown;
    std::map<int, int> scanCodes;
    std::map<char16_t, int> charScanCodes;
    Fm3::CommandLine* processCommandLine = nullptr;
};

constexpr const char* StartOptions =
    "-edition demo -language en -installation 00112233445566778899aabbccddeeff";

// The demo's "AppConfig.xml".
inline std::string DemoAppConfig()
{
    return DemoData::DemoDataSet::AppConfigXml(DemoData::TrackConfig());
}

// The demo's "AppConfig.xml" without the named elements below its root and
// below its editions, for a test that brings its own.
inline std::string DemoAppConfigWithout(const std::vector<std::string>& names)
{
    TiXmlDocument document;
    document.Parse(DemoAppConfig().c_str());
    TiXmlElement* root = document.RootElement();
    std::vector<TiXmlElement*> parents = {root};
    TiXmlElement* editions = root ? root->FirstChildElement("editions") : nullptr;
    for (TiXmlElement* e = editions ? editions->FirstChildElement("edition") : nullptr; e;
         e = e->NextSiblingElement("edition"))
        parents.push_back(e);
    for (TiXmlElement* parent : parents)
    {
        for (const std::string& name : names)
        {
            while (TiXmlElement* child = parent ? parent->FirstChildElement(name.c_str()) : nullptr)
                parent->RemoveChild(child);
        }
    }
    TiXmlPrinter printer;
    document.Accept(&printer);
    return printer.CStr();
}

// A game in a fresh current folder, started step by step as the system
// start does it (pre-start-up, system configuration, the system's start
// with the GUI, the connection and the start-up, post-start-up).
class GameStart
{
public:
    // The game given (a test's own kind of game), else a plain one.
    explicit GameStart(std::unique_ptr<Game> custom = nullptr)
        : system(&journal), fileIO(new SystemDoubles::MemoryFileIO())
    {
        char here[4096];
        previous = getcwd(here, sizeof here) ? here : "/";
        directory = MakeTempDirectory("gameapp");
        entered = !directory.empty() && chdir(directory.c_str()) == 0;
        fileIO->files["AppConfig.xml"] = DemoAppConfig();
        fileIO->files["gui/gui.xml"] = "<gui><layout id=\"first\"/><layout id=\"second\"/></gui>";
        game = custom ? std::move(custom) : std::make_unique<Game>();
        auto recording = std::make_unique<RecordingParts>(&journal);
        parts = recording.get();
        game->SetParts(std::move(recording));
    }
    ~GameStart()
    {
        EndGame();
        if (entered && chdir(previous.c_str()) != 0)
            previous.clear();
    }

    // Deletes the game (which saves the profiles).
    void EndGame() { game.reset(); }

    // The system runs first here, so that the game reads its files
    // through the test's file access.
    bool PreStart(const std::string& options = std::string())
    {
        commandLine =
            std::make_unique<Fm3::CommandLine>(("game " + std::string(StartOptions) + " " + options).c_str());
        if (!system.Startup(Fm3::Pointer<Fm3::FileIO>(fileIO.Get()), *commandLine, nullptr, &watchdog,
                            game.get()))
            return false;
        return game->PreStartup(*commandLine);
    }
    // Pre-start-up to start-up; false at the first step that fails.
    bool StartUp(const std::string& options = std::string())
    {
        return PreStart(options) && game->LoadSystemConfig() && system.StartApplication(*commandLine);
    }
    // Every step to post-start-up.
    bool Start(const std::string& options = std::string())
    {
        return StartUp(options) && game->PostStartup(*commandLine);
    }

    std::string Log() const { return Narrow(log.Text()); }
    bool Logged(const std::string& text) const { return Log().find(text) != std::string::npos; }

    std::string directory;
    bool entered = false;
    LogTesting::LogCapture log;
    Journal journal;
    GameSystem system;
    Fm3::Pointer<SystemDoubles::MemoryFileIO> fileIO;
    VersionWatchdog watchdog;
    std::unique_ptr<Fm3::CommandLine> commandLine;
    std::unique_ptr<Game> game;
    RecordingParts* parts = nullptr;

private:
    std::string previous;
};

} // namespace GameHarness
