#pragma once

// Test support of the cash mode's states: the running race system with the
// cash mode as the application's mode, a GUI over the edition's layouts
// that notes what it opens and closes, an active profile, and on demand the
// cash platform behind the loopback multiplexer with the game's connection
// to it as the system's.

#include "game/race/cash/CashProfileFixture.h"
#include "game/race/cash/CashServerSupport.h"
#include "tools/demodata/gui/ScreenTestSupport.h"

#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/mmx/MmxNameValueList.h"
#include "engine/network/mmx/MmxResponseEvent.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/mode/ModeState.h"
#include "engine/runtime/system/XmlLoading.h"
#include "game/race/cash/StateCashLogin.h"
#include "game/race/cash/StateCashStartMenu.h"
#include "game/race/cashnet/CashCommand.h"

#include <gtest/gtest.h>
#include <tinyxml.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace CashStateTesting
{

using RaceTesting::Journal;

// Every text id shows as itself, so that an element shows the id its alias
// names.
class IdTexts : public Fm3::TextTableInterface
{
public:
    bool GetText(std::u16string& text, const Fm3::String& id) override
    {
        text.clear();
        for (const char* c = id.GetText(); *c; ++c)
            text += static_cast<char16_t>(static_cast<unsigned char>(*c));
        return true;
    }
};

constexpr const char* PlayerDigest = "0123456789abcdef0123456789abcdef";

// A name/value list of the pairs, in order.
inline Fm3::MmxNameValueList ListOf(const std::vector<std::pair<const char*, std::u16string>>& pairs)
{
    Fm3::MmxNameValueList list;
    for (const auto& [name, value] : pairs)
        list.Add(Fm3::String(name), value);
    return list;
}

class CashStateFixture : public CashTesting::CashProfileFixture
{
protected:
    void SetUp() override
    {
        CashProfileFixture::SetUp();
        if (HasFatalFailure())
            return;
        ProfileConfig::SetPasswords(profile, Fm3::String(PlayerDigest), Fm3::String("legacy"));

        system.SetTextTable(new IdTexts);
        EditionTesting::InstallFactories();
        guiFiles = new ScreenTesting::FolderFiles(ScreenTesting::EditionFolder());
        layouts.reset(Fm3::LoadXmlDocument(Fm3::String(DemoData::EditionScreens::Layouts), guiFiles.Get(),
                                           &application));
        ASSERT_NE(layouts, nullptr);
        gui = std::make_unique<ScreenTesting::JournalingGui>(guiFiles.Get(), &journal);
        ASSERT_TRUE(gui->Initialize(layouts->FirstChildElement()->FirstChildElement(), nullptr));
        system.SetGuiSystem(gui.get());

        mode = new CashMode();
        ASSERT_TRUE(mode->Init());
        // The application hands what the connection delivers to its mode.
        application.onEvent = [this](Fm3::Event* event) { mode->OnEvent(event); };
        application.SetMode(mode);
    }

    void TearDown() override
    {
        if (connection)
            connection->Destroy();
        application.onEvent = nullptr;
        delete application.SetMode(nullptr);
        mode = nullptr;
        if (connection)
        {
            CashTesting::StopBehindMux(server);
            system.SetConnection(nullptr);
            connection = nullptr;
        }
        RaceTesting::DropGui(gui, system);
        host.activeProfile = nullptr;
        host.profileConfig = nullptr;
    }

    // The cash platform behind the loopback multiplexer; the game's
    // connection to it becomes the system's (not opened yet).
    void StartServer()
    {
        ASSERT_TRUE(CashTesting::StartBehindMux(server));
        CashTesting::InstallCashPushes();
        connection = new Fm3::GameConnection();
        system.SetConnection(connection);
        connection->SetServer(Fm3::String("127.0.0.1"), server.GetPort(), 0);
    }

    // The platform's account of the player, whose password is the
    // profile's.
    static Fm3::CashPlatform::Account PlayerAccount()
    {
        Fm3::CashPlatform::Account account;
        account.nick = "Hanna";
        account.password = PlayerDigest;
        return account;
    }

    // The platform started with the player's account, logged in from the
    // login state until the lobby shows.
    void LogInToTheLobby()
    {
        StartServer();
        ASSERT_FALSE(HasFatalFailure());
        server.GetPlatform().AddAccount(PlayerAccount());
        mode->SetState(&StateCashLogin::ClassType());
        ASSERT_TRUE(Pump([&] { return Top()->GetType() == &StateCashStartMenu::ClassType(); }));
    }

    // Updates the connection until the condition holds; false after ten
    // seconds.
    bool Pump(const std::function<bool()>& condition)
    {
        return RaceTesting::PollUntil(
            [this]
            {
                if (connection)
                    connection->Update(0.0);
            },
            condition);
    }

    // The command is answered with the pairs as the connection answers it:
    // the reply check, then the reply event to the mode (when the check
    // passes); the command is deleted. True when the check passed.
    bool Answer(CashCommand* command, const std::vector<std::pair<const char*, std::u16string>>& pairs)
    {
        command->GetResponseList() = ListOf(pairs);
        const bool passed = command->ParseResponse();
        if (passed)
        {
            Fm3::MmxResponseEvent event(command);
            mode->OnEvent(&event);
        }
        delete command;
        return passed;
    }
    // The event goes to the mode as the application hands it on.
    void Deliver(Fm3::Event&& event) { mode->OnEvent(&event); }
    // The application time moves on.
    void SetTime(double seconds) { application.SetTime(seconds); }

    // The top state of the mode.
    Fm3::ModeState* Top() const { return mode->GetStack()->GetTop(); }
    // The top state's dialog, null without one.
    Fm3::GuiDialog* TopDialog() const
    {
        Fm3::ModeState* state = Top();
        return state ? dynamic_cast<Fm3::GuiDialog*>(state->GetDialog()) : nullptr;
    }
    // The name of the top state's dialog; empty without one.
    std::string DialogName() const
    {
        Fm3::GuiDialog* dialog = TopDialog();
        return dialog ? dialog->GetName().GetText() : std::string();
    }
    // The text the element of that id shows in the top state's dialog;
    // "<none>" without such an element.
    std::string Shown(const char* id) const { return ShownIn(TopDialog(), id); }
    // The text the element of that id shows in the dialog (the first text
    // of a container: a link's or a button's label); "<none>" without.
    static std::string ShownIn(Fm3::GuiElement* dialog, const char* id)
    {
        auto* container = dynamic_cast<Fm3::GuiContainer*>(dialog);
        Fm3::GuiElement* element = container ? container->FindElementByName(Fm3::String(id)) : nullptr;
        if (auto* text = dynamic_cast<Fm3::GuiText*>(element))
            return SystemDoubles::Narrow(text->GetText());
        if (auto* inner = dynamic_cast<Fm3::GuiContainer*>(element))
        {
            Fm3::Array<Fm3::GuiElement*> texts;
            inner->CollectElements(Fm3::GuiText::ClassType(), texts);
            if (texts.GetQuantity() > 0)
                return SystemDoubles::Narrow(static_cast<Fm3::GuiText*>(texts[0])->GetText());
        }
        return "<none>";
    }
    // The element of that id in the top state's dialog raises its command,
    // as the GUI hands it to the top state; false without such an element.
    bool Command(const char* id)
    {
        Fm3::GuiDialog* dialog = TopDialog();
        Fm3::GuiElement* element = dialog ? dialog->FindElementByName(Fm3::String(id)) : nullptr;
        if (!element)
            return false;
        gui->SendCommand(element);
        return true;
    }

    Fm3::Pointer<ScreenTesting::FolderFiles> guiFiles;
    std::unique_ptr<TiXmlDocument> layouts;
    std::unique_ptr<ScreenTesting::JournalingGui> gui;
    CashMode* mode = nullptr;
    Fm3::CashServer server;
    // The system's connection once the server runs (the system owns it).
    Fm3::GameConnection* connection = nullptr;
};

} // namespace CashStateTesting
