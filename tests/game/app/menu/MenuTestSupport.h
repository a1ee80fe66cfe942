#pragma once

// Test support of the menu mode: the game of the game's harness, started
// headless in a folder of its own, with the real menu mode and a GUI over
// the demo edition's layouts and texts that notes the dialogs it opens,
// closes, hides and shows and the aliases set. The splash stays a
// recording mode, so that a test activates the menu by switching to it.

#include "game/app/GameHarness.h"
#include "tools/demodata/gui/ScreenTestSupport.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/server/NetworkClient.h"
#include "game/app/GameEndpoints.h"
#include "tools/servers/GameServer.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/dialog/GuiHUD.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/runtime/app/GuiElementReplacement.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/MessageBoxDialog.h"
#include "game/app/menu/OptionsSoundMenuDialog.h"
#include "game/app/menu/ProfileMenuDialog.h"
#include "game/app/menu/RegistrationDialog.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"
#include "game/settings/profile/ProfileConfigStore.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace MenuTesting
{

using GameHarness::Journal;

// The GUI over the edition's layouts; notes every dialog it creates, hides,
// shows or closes and every alias set, as "gui ..." lines.
class MenuGui : public ScreenTesting::JournalingGui
{
public:
    MenuGui(Fm3::FileIO* files, Journal* journal) : JournalingGui(files, journal) {}

    // The game's own classes of the dialog kinds that have one, as the
    // game's GUI system makes them.
    bool Initialize(TiXmlElement* root, ApplicationConfig* config) override
    {
        const bool started = JournalingGui::Initialize(root, config);
        RegisterFactory(Fm3::String("profilemenu"), &ProfileMenuDialog::Create);
        RegisterFactory(Fm3::String("optionssoundmenu"), &OptionsSoundMenuDialog::Create);
        RegisterFactory(Fm3::String("messagebox"), &MessageBoxDialog::Create);
        RegisterFactory(Fm3::String("registration"), &RegistrationDialog::Create);
        return started;
    }

    // Asked before each dialog is made, with its name.
    std::function<void(const Fm3::String& name)> onDialog;

    Fm3::GuiDialog* CreateDialog(const Fm3::String& name, bool modal, const Fm3::String& tag,
                                 int linkAnimation) override
    {
        if (onDialog)
            onDialog(name);
        return JournalingGui::CreateDialog(name, modal, tag, linkAnimation);
    }

    void AddElementReplacement(const Fm3::GuiElementReplacement& replacement) override
    {
        char line[200];
        std::snprintf(line, sizeof line, "gui replace %s %s %g %d %d %d", replacement.id.GetText(),
                      replacement.to.GetText(), static_cast<double>(replacement.scale), replacement.halign,
                      replacement.valign, replacement.adGroup);
        journal->push_back(line);
        JournalingGui::AddElementReplacement(replacement);
    }
    void RemoveElementReplacement(const Fm3::String& id) override
    {
        journal->push_back(std::string("gui unreplace ") + id.GetText());
        JournalingGui::RemoveElementReplacement(id);
    }
};

// The harness's recording parts with the real menu mode and the menu GUI.
class MenuParts : public GameHarness::RecordingParts
{
public:
    explicit MenuParts(Journal* journal) : RecordingParts(journal), log(journal) {}

    Fm3::Mode* CreateMenuMode() override { return new MenuMode(); }
    Fm3::GuiSystemInterface* CreateGuiSystem(Fm3::FileIO*) override
    {
        if (!makesGui)
            return nullptr;
        EditionTesting::InstallFactories();
        guiFiles = new ScreenTesting::FolderFiles(ScreenTesting::EditionFolder());
        menuGui = new MenuGui(guiFiles.Get(), log);
        return menuGui;
    }

    Fm3::Pointer<ScreenTesting::FolderFiles> guiFiles;
    // The one it made last (the system owns it).
    MenuGui* menuGui = nullptr;

private:
    Journal* log;
};

// The menu's parts with the game's own race modes, for races started from
// the menu.
class RaceParts : public MenuParts
{
public:
    using MenuParts::MenuParts;
    Fm3::Mode* CreateRaceMode(const RaceModeRequest& request) override
    {
        return GameParts::CreateRaceMode(request);
    }
    bool InitRaceMode(Fm3::Mode* mode, const RaceModeRequest& request) override
    {
        return GameParts::InitRaceMode(mode, request);
    }
};

// The game's file access: the harness's files in memory first, then the
// files of the edition's folder.
class EditionFiles : public SystemDoubles::MemoryFileIO
{
public:
    bool Load(const Fm3::String& name, char*& data, int& length) override
    {
        if (MemoryFileIO::Load(name, data, length))
            return true;
        return !folder.empty() &&
               Fm3::SystemCalls::Load((folder + "/" + name.GetText()).c_str(), data, length);
    }

    std::string folder;
};

// A started game whose menu mode is real; the active mode is the
// (recording) splash until the test activates the menu.
class MenuFixture : public ::testing::Test
{
protected:
    MenuFixture()
    {
        auto parts = std::make_unique<MenuParts>(&start.journal);
        menuParts = parts.get();
        start.parts = menuParts;
        start.game->SetParts(std::move(parts));
        // The edition's layouts and texts, read through the game's file
        // access as the game reads them.
        auto* files = new EditionFiles();
        files->files = start.fileIO->files;
        files->files.erase("gui/gui.xml");
        files->folder = ScreenTesting::EditionFolder();
        editionFiles = files;
        start.fileIO = files;
    }
    ~MenuFixture() override
    {
        if (start.game)
            start.game->SetMode(nullptr);
    }

    // The system of the game started next looks its texts up in the
    // edition's "strings.xml" for the language, changed by edit (given
    // the document's root) when there is one.
    void UseTexts(const char* language = "en", const std::function<void(TiXmlElement*)>& edit = nullptr)
    {
        char* data = nullptr;
        int length = 0;
        ASSERT_TRUE(start.fileIO->Load(Fm3::String("strings.xml"), data, length));
        const std::string text(data, static_cast<std::size_t>(length));
        Fm3::SystemCalls::Deallocate(data);
        textDocument = std::make_unique<TiXmlDocument>();
        textDocument->Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
        ASSERT_NE(textDocument->FirstChildElement(), nullptr);
        if (edit)
            edit(textDocument->FirstChildElement());
        auto* table = new Fm3::TextTable(textDocument->FirstChildElement());
        table->SetEdition(Fm3::String("demo"));
        table->SetLanguage(Fm3::String(language));
        start.system.startTexts = table;
    }

    // The whole edition (its skier scene too) instead of its screens only;
    // before StartGame.
    void UseWholeEdition() { editionFiles->folder = ScreenTesting::WholeEditionFolder(); }

    // Starts the game with the options; the menu mode and the GUI exist.
    void StartGame(const std::string& options = std::string())
    {
        ASSERT_TRUE(start.Start(options)) << start.Log();
        menu = dynamic_cast<MenuMode*>(start.game->GetMenuMode());
        ASSERT_NE(menu, nullptr);
        gui = menuParts->menuGui;
        ASSERT_NE(gui, nullptr);
        SetServersAnswer(true, true);
    }

    // The servers' watch of the game knows the game server and the
    // multiplexer to answer or to be silent, and asks no real server.
    void SetServersAnswer(bool gameServer, bool mux)
    {
        ServerWatch* watch = start.game->GetServerWatch();
        watch->SetProbe([answers = std::make_pair(gameServer, mux)](const std::string& host, int,
                                                                    const std::atomic<bool>&)
                        { return host == "game.test" ? answers.first : answers.second; });
        watch->SetEndpoint(ServerWatch::Server::Game, "game.test", 80);
        watch->SetEndpoint(ServerWatch::Server::Mux, "mux.test", 80);
        watch->Report(ServerWatch::Server::Game, gameServer);
        watch->Report(ServerWatch::Server::Mux, mux);
    }

    // The edition's texts ("strings.xml") become the running system's, as
    // the run loads them.
    void LoadEditionTexts()
    {
        Fm3::TextTableInterface* texts = start.game->LoadTexts(start.fileIO.Get());
        ASSERT_NE(texts, nullptr);
        start.system.AdoptTextTable(texts);
    }

    // The menu becomes the active mode (its activation).
    void ActivateMenu() { start.game->SetMode(menu); }
    // The menu is activated and its loading state runs until the main menu
    // shows: the skier scene and the avatar images are loaded (with
    // UseWholeEdition before the start). False when the loading never ends.
    bool RunMenuLoading()
    {
        ActivateMenu();
        for (int frame = 0; frame < 4000 && ActiveStateName() == "StateMenuLoading"; ++frame)
        {
            menu->Update(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return ActiveStateName() == "StateMenuMain";
    }
    // Another mode becomes the active one (the menu's deactivation).
    void LeaveMenu() { start.game->SetMode(start.game->GetSplashMode()); }

    // The active state of the menu; null without one.
    Fm3::ModeState* ActiveState() const
    {
        Fm3::ModeStack* stack = menu ? menu->GetStack() : nullptr;
        return stack ? stack->GetTop() : nullptr;
    }
    // The type name of the active state; empty without one.
    std::string ActiveStateName() const
    {
        Fm3::ModeState* state = ActiveState();
        return state ? std::string(state->GetType()->GetName()) : std::string();
    }

    // The GUI's frame: dialogs opened meanwhile are linked, closed ones go.
    void GuiFrame(double time = 0.0)
    {
        if (gui)
            gui->Update(time);
    }

    // The profiles list of the game and its active profile.
    ProfileConfig* Profiles() { return start.game->GetProfileConfig(); }
    Profile* ActiveProfile() { return start.game->GetActiveProfile(); }

    // The journal's entries that start with the prefix, in order.
    std::vector<std::string> Entries(const std::string& prefix) const
    {
        std::vector<std::string> found;
        for (const std::string& entry : start.journal)
        {
            if (entry.compare(0, prefix.size(), prefix) == 0)
                found.push_back(entry);
        }
        return found;
    }
    int Count(const std::string& line) const
    {
        return static_cast<int>(std::count(start.journal.begin(), start.journal.end(), line));
    }
    void ClearJournal() { start.journal.clear(); }

    // The menu goes to the state at once (activated first, so that the
    // GUI's commands reach it).
    void EnterState(const Fm3::Rtti& type)
    {
        ActivateMenu();
        menu->SetState(&type);
        GuiFrame();
    }
    // The active menu goes to the state (its Enter runs); a GUI frame links
    // what it opened.
    void ShowState(const Fm3::Rtti& type)
    {
        menu->SetState(&type);
        GuiFrame();
    }
    // The dialog of the active state; null without one.
    Fm3::GuiDialog* StateDialog() const
    {
        Fm3::ModeState* state = ActiveState();
        return state ? dynamic_cast<Fm3::GuiDialog*>(state->GetDialog()) : nullptr;
    }
    // The first element of the id (of the type) in the dialog; null without.
    static Fm3::GuiElement* Find(Fm3::GuiDialog* dialog, const char* id,
                                 const Fm3::Rtti& type = Fm3::GuiElement::ClassType())
    {
        return dialog ? dialog->FindElement(Fm3::String(id), type) : nullptr;
    }
    // The element of the id in the dialog raises its command as a click
    // does; false when the dialog has no such element.
    static bool Press(Fm3::GuiDialog* dialog, const char* id)
    {
        Fm3::GuiElement* element = Find(dialog, id);
        if (!element)
            return false;
        element->SendCommand(element);
        return true;
    }

    // The top-most open dialog of the id on the GUI's stack; null without.
    Fm3::GuiDialog* OpenDialog(const char* id) const
    {
        Fm3::GuiDialog* found = nullptr;
        // The stack's index is clamped at its ends.
        for (int i = 0; gui && i < 64; ++i)
        {
            Fm3::GuiDialog* dialog = gui->GetDialog(i);
            if (dialog && !dialog->IsClosing() && dialog->GetName() == Fm3::String(id))
                found = dialog;
        }
        return found;
    }

    // The element of that name in the open dialogs, the newest first; null
    // when none has one.
    Fm3::GuiElement* OpenElement(const char* name) const
    {
        for (int i = gui ? gui->GetStackQuantity() - 1 : -1; i >= 0; --i)
        {
            Fm3::GuiDialog* dialog = gui->GetDialog(i);
            Fm3::GuiElement* element =
                dialog && !dialog->IsClosing() ? dialog->FindElementByName(Fm3::String(name)) : nullptr;
            if (element)
                return element;
        }
        return nullptr;
    }

    // The element of that name in the active state's dialog; null when
    // there is none.
    Fm3::GuiElement* StateElement(const char* name) const
    {
        Fm3::GuiDialog* dialog = StateDialog();
        return dialog ? dialog->FindElementByName(Fm3::String(name)) : nullptr;
    }
    // The element of the active state's dialog fires its command, as the GUI
    // hands it to the active state; false when there is no such element.
    bool Command(const char* name)
    {
        Fm3::GuiElement* element = StateElement(name);
        if (!element || !gui)
            return false;
        gui->SendCommand(element);
        GuiFrame();
        return true;
    }

    // The document of the edition's texts; it outlives the game's system.
    std::unique_ptr<TiXmlDocument> textDocument;

    GameHarness::GameStart start;
    EditionFiles* editionFiles = nullptr;
    MenuParts* menuParts = nullptr;
    MenuMode* menu = nullptr;
    MenuGui* gui = nullptr;
};

// The menu over a started game whose request channel goes to a loopback
// game server that knows the active profile's player "Skier" (password
// "secret") and accepts the game's version hash and edition. A test sets
// up the game's files and the server's presets, then calls StartWithServer.
class MenuServerFixture : public MenuFixture
{
protected:
    static constexpr const char* VersionHash = "4.5.6";

    void StartWithServer(const std::string& options = std::string())
    {
        Fm3::SetInternetSettingSource(&NoProxy);
        Fm3::HTTPConnection::startup(true);
        started = true;
        start.watchdog.versionHash = VersionHash;
        StartGame(options);
        if (::testing::Test::HasFatalFailure())
            return;
        client = dynamic_cast<Fm3::NetworkClient*>(start.system.GetRequestChannel());
        ASSERT_NE(client, nullptr);
        Profile* profile = ActiveProfile();
        ProfileConfig::SetNickname(profile, u"Skier");
        ProfileConfig::SetPasswords(profile, ProfileConfig::HashPassword(u"secret"),
                                    ProfileConfig::HashPasswordLegacy(u"secret"));
        ProfileConfig::SetRegistered(profile, 1);
        Fm3::GameServer::Account skier;
        skier.nickname = "Skier";
        skier.password = ProfileConfig::HashPassword(u"secret").GetText();
        skier.passwordLegacy = ProfileConfig::HashPasswordLegacy(u"secret").GetText();
        server.AddAccount(skier);
        server.SetVersionHashes({VersionHash});
        server.SetEditions({"demo"});
        ASSERT_TRUE(server.Start());
        client->SetServer(Fm3::String("127.0.0.1"), server.GetPort(), Fm3::String(GameEndpoints::ServerPath));
    }
    void TearDown() override
    {
        if (!started)
            return;
        server.Stop();
        start.game->SetMode(nullptr);
        start.EndGame();
        Fm3::ReleaseSharedHttpConnection();
        Fm3::HTTPConnection::shutdown();
        Fm3::SetInternetSettingSource(nullptr);
    }

    // The request channel's frames (with the GUI's) until done holds, up
    // to 20 seconds; done's last answer.
    bool AwaitServer(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            client->Update();
            GuiFrame();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }
    // The frames until the active state's dialog is the one of the id.
    bool AwaitDialog(const char* id)
    {
        return AwaitServer([this, id]
                           { return StateDialog() && StateDialog()->GetName() == Fm3::String(id); });
    }

    Fm3::GameServer server;
    Fm3::NetworkClient* client = nullptr;

private:
    static bool NoProxy(const char*, std::string&) { return false; }
    bool started = false;
};

} // namespace MenuTesting
