#pragma once

// Test support of the registration and account-data states: the menu over a
// started game whose request channel goes to the loopback game server, a
// fixed today, and helpers that fill the form as a player does.

#include "game/app/menu/MenuTestSupport.h"
#include "GccStringWarnings.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiInput.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/app/GameEndpoints.h"
#include "game/app/menu/RegistrationDialog.h"
#include "game/app/menu/StateMenuEditData.h"
#include "game/app/menu/StateMenuRegistration.h"
#include "tools/servers/GameServer.h"

#include <chrono>
#include <cstring>
#include <map>
#include <thread>

namespace MenuRegistrationTesting
{

using namespace MenuTesting;
using Fm3::GameServer;

constexpr const char* VersionHash = "4.5.6";

inline bool NoProxy(const char*, std::string&)
{
    return false;
}

// The day the tests run on.
inline Fm3::CalendarDate Today()
{
    return Fm3::CalendarDate{2026, 6, 15};
}

// Text edits of the edition's "strings.xml".
// Removes every text whose id the test accepts.
inline void RemoveTexts(TiXmlElement* root, const std::function<bool(const std::string&)>& matches)
{
    for (TiXmlElement* section = root->FirstChildElement(); section; section = section->NextSiblingElement())
    {
        TiXmlElement* text = section->FirstChildElement();
        while (text)
        {
            TiXmlElement* next = text->NextSiblingElement();
            const char* id = text->Attribute("id");
            if (id && matches(id))
                section->RemoveChild(text);
            text = next;
        }
    }
}
// Adds a text to the first section (the one of every language).
inline void AddText(TiXmlElement* root, const char* id, const char* content)
{
    TiXmlElement text("text");
    text.SetAttribute("id", id);
    text.InsertEndChild(TiXmlText(content));
    root->FirstChildElement()->InsertEndChild(text);
}
// Adds a text written as XML, markup and all, to the first section.
inline void AddTextXml(TiXmlElement* root, const std::string& xml)
{
    TiXmlDocument document;
    document.Parse(xml.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.RootElement())
        root->FirstChildElement()->InsertEndChild(*document.RootElement());
}
inline bool StartsWith(const std::string& text, const char* prefix)
{
    return text.compare(0, std::strlen(prefix), prefix) == 0;
}

// The registration states against the loopback game server.
class MenuRegistration : public MenuFixture
{
protected:
    void SetUp() override
    {
        Fm3::SetTodaySource(&Today);
        Fm3::SetInternetSettingSource(&NoProxy);
        Fm3::HTTPConnection::startup(true);
        start.watchdog.versionHash = VersionHash;
        server.SetVersionHashes({VersionHash});
        ASSERT_TRUE(server.Start());
    }
    void TearDown() override
    {
        server.Stop();
        start.game->SetMode(nullptr);
        start.EndGame();
        Fm3::ReleaseSharedHttpConnection();
        Fm3::HTTPConnection::shutdown();
        Fm3::SetInternetSettingSource(nullptr);
        Fm3::SetTodaySource(nullptr);
    }

    // Starts the game over the edition's texts (changed by edit) and points
    // its request channel at the server.
    void Start(const std::function<void(TiXmlElement*)>& edit = nullptr, const std::string& options = "")
    {
        UseTexts("en", edit);
        StartGame(options);
        client = dynamic_cast<Fm3::NetworkClient*>(start.system.GetRequestChannel());
        ASSERT_NE(client, nullptr);
        client->SetServer(Fm3::String("127.0.0.1"), server.GetPort(), Fm3::String(GameEndpoints::ServerPath));
    }

    // The server's account of the nickname with the password's digests.
    GameServer::Account Account(const char* nickname, const char16_t* password)
    {
        GameServer::Account account;
        account.nickname = nickname;
        account.password = ProfileConfig::HashPassword(password).GetText();
        account.passwordLegacy = ProfileConfig::HashPasswordLegacy(password).GetText();
        return account;
    }

    StateMenuRegistration* Registration() { return dynamic_cast<StateMenuRegistration*>(ActiveState()); }
    StateMenuEditData* EditData() { return dynamic_cast<StateMenuEditData*>(ActiveState()); }
    RegistrationDialog* Form() { return dynamic_cast<RegistrationDialog*>(StateDialog()); }

    // The terms page of a new registration, accepted: the form is shown.
    void OpenForm()
    {
        if (start.game->GetMode() == menu)
            ShowState(StateMenuRegistration::ClassType());
        else
            EnterState(StateMenuRegistration::ClassType());
        ASSERT_TRUE(Command("next"));
        ASSERT_NE(Form(), nullptr);
    }

    // The player types the text into the form's input field (replacing
    // what it held); the field tells the form.
    void Type(const char* id, const std::u16string& text, Fm3::GuiDialog* dialog = nullptr)
    {
        Fm3::GuiDialog* in = dialog ? dialog : Form();
        Fm3::GuiElement* field = Find(in, id, Fm3::GuiInput::ClassType());
        ASSERT_NE(field, nullptr) << id;
        static_cast<Fm3::GuiInput*>(field)->SetText(text, false);
        field->SendCommand(field);
    }
    // The player presses the form's radio, check box or button.
    void Click(const char* id)
    {
        Fm3::GuiElement* found = Find(Form(), id, Fm3::GuiButton::ClassType());
        ASSERT_NE(found, nullptr) << id;
        auto* button = static_cast<Fm3::GuiButton*>(found);
        button->SetSelected(true);
        button->SetSelected(false);
        button->SendCommand(button);
    }

public:
    // A form that passes every check.
    struct FormEntries
    {
        std::u16string nickname = u"Racer";
        std::u16string password = u"secret1";
        std::u16string confirmation = u"secret1";
        std::u16string firstName = u"Anna";
        std::u16string lastName = u"Berg";
        std::u16string email = u"anna@example.org";
        std::u16string birthYear = u"1990";
        std::u16string zipCode = u"1010";
        // "registration_male", "registration_female" or nothing.
        const char* gender = "registration_female";
    };

protected:
    void Fill(const FormEntries& entries)
    {
        Type("registration_nickname", entries.nickname);
        Type("registration_password", entries.password);
        Type("registration_confirm", entries.confirmation);
        Type("registration_name", entries.firstName);
        Type("registration_surname", entries.lastName);
        Type("registration_email", entries.email);
        Type("registration_birthyear", entries.birthYear);
        Type("registration_zip", entries.zipCode);
        if (entries.gender)
            Click(entries.gender);
    }

    // The frames until the request channel has nothing pending.
    bool AwaitAnswer()
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (client->IsBusy() && std::chrono::steady_clock::now() < end)
        {
            client->Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        GuiFrame();
        return !client->IsBusy();
    }

    // The buttons of the dialog that show the keyboard focus, by name.
    static std::string Focused(Fm3::GuiDialog* dialog)
    {
        std::string focused;
        Fm3::Array<Fm3::GuiElement*> buttons;
        if (dialog)
            dialog->CollectElements(Fm3::GuiButton::ClassType(), buttons);
        for (int i = 0; i < buttons.GetQuantity(); ++i)
        {
            if (static_cast<Fm3::GuiButton*>(buttons[i])->HasFocus())
            {
                FM_STRING_CONCAT_BEGIN
                focused += (focused.empty() ? "" : " ") + std::string(buttons[i]->GetName().GetText());
                FM_STRING_CONCAT_END
            }
        }
        return focused;
    }

    // The linked box of the name that is not closing; null without.
    Fm3::GuiDialog* OpenDialog(const char* name)
    {
        for (int i = gui->GetStackQuantity() - 1; i >= 0; --i)
        {
            Fm3::GuiDialog* dialog = gui->GetDialog(i);
            if (dialog && !dialog->IsClosing() && dialog->GetName() == Fm3::String(name))
                return dialog;
        }
        return nullptr;
    }
    // The element of the open box fires its command; false without it.
    bool PressInBox(const char* box, const char* id)
    {
        const bool pressed = Press(OpenDialog(box), id);
        GuiFrame();
        return pressed;
    }
    // The text id "messagebox_message" was aliased to last; empty without.
    std::string LastMessage() const { return LastAlias("messagebox_message"); }
    std::string LastAlias(const std::string& id) const
    {
        const std::vector<std::string> aliases = Entries("gui alias " + id + " ");
        return aliases.empty() ? std::string() : aliases.back().substr(11 + id.size());
    }

    // The command names of every batch the server read, in order.
    std::vector<std::string> CommandNames()
    {
        std::vector<std::string> names;
        for (const GameServer::Batch& batch : server.GetBatches())
        {
            for (const GameServer::Command& command : batch)
                names.push_back(command.name);
        }
        return names;
    }
    // The commands of the name the server read, in order.
    std::vector<GameServer::Command> Commands(const std::string& name)
    {
        std::vector<GameServer::Command> found;
        for (const GameServer::Batch& batch : server.GetBatches())
        {
            for (const GameServer::Command& command : batch)
            {
                if (command.name == name)
                    found.push_back(command);
            }
        }
        return found;
    }
    // The last of them; empty without.
    GameServer::Command LastCommand(const std::string& name)
    {
        const std::vector<GameServer::Command> found = Commands(name);
        return found.empty() ? GameServer::Command() : found.back();
    }
    static std::vector<std::string> ParameterNames(const GameServer::Command& command)
    {
        std::vector<std::string> names;
        for (const auto& pair : command.parameters)
            names.push_back(pair.first);
        return names;
    }

    // The profile names of the list, in order.
    std::vector<std::string> ProfileNames()
    {
        std::vector<std::string> names;
        for (int i = 0; i < Profiles()->GetCount(); ++i)
            names.push_back(Profiles()->GetAt(i)->GetName().GetText());
        return names;
    }

    // A reply to the state's request as the channel or the session hands
    // it over, with the request's status (and command error code).
    void Deliver(Fm3::NetworkRequest& request, bool session, int authError = 0)
    {
        Fm3::ModeState* state = ActiveState();
        if (session)
        {
            Fm3::SessionEvent event(nullptr, menu, state, std::u16string());
            event.mpRequest = &request;
            event.result = authError;
            state->OnEvent(&event);
        }
        else
        {
            Fm3::NetworkEvent event(nullptr, menu, state);
            event.mpRequest = &request;
            state->OnEvent(&event);
        }
        GuiFrame();
    }

    GameServer server;
    Fm3::NetworkClient* client = nullptr;
};

} // namespace MenuRegistrationTesting
