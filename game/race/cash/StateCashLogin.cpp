/*
 * Brings the connection into a usable state, sends the login and acts on the server's answer.
 * Enter picks the step that fits the connection: open, resend, log in, wait or replace. A new
 * session reports back with the opened event, on which OnEvent sends the login; an accepted login
 * stores the deposit address in the mode and goes to the lobby. openingSince ties OpenSession to
 * Update, which destroys a session that takes too long and offers a retry.
 */
#include "game/race/cash/StateCashLogin.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/network/mmx/MmxConnection.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "engine/network/mmx/MmxOpenedEvent.h"
#include "game/race/app/RaceHost.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/CashRaceRules.h"
#include "game/race/cash/ExitUrl.h"
#include "game/race/cash/StateCashStartMenu.h"
#include "game/race/cashnet/CashCmdLogin.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateCashLogin, "StateCashLogin", CashModeState)

void StateCashLogin::Enter(Fm3::ModeState*)
{
    CloseDialog();
    ShowConnecting();
    Fm3::MmxConnection* connection = GetConnection();
    if (!connection)
        return;
    // Cleared before the branches, because OpenSession sets it again when this entry opens a
    // session; a time left from an earlier entry would otherwise still be watched.
    openingSince = -1.0;
    if (connection->IsClosed())
        OpenSession(connection);
    else if (connection->IsOpen() && connection->IsBadConnection())
        connection->Resend();
    else if (connection->IsOpen())
        SendLogin();
    else if (connection->IsBadConnection() && !connection->HasGivenUp())
        connection->Resend();
    else if (!connection->IsOpening())
    {
        // Given up, or closing: the login starts on a session of its own.
        connection->Destroy();
        OpenSession(connection);
    }
}

void StateCashLogin::OpenSession(Fm3::MmxConnection* connection)
{
    // The time is taken before the open call, so the limit covers the whole opening.
    openingSince = CashRaceRules::ApplicationTime();
    connection->Open(true);
}

void StateCashLogin::Update(double frameTime)
{
    Fm3::MmxConnection* connection = GetConnection();
    if (CashRaceRules::OpenTimedOut(openingSince, connection))
    {
        if (connection)
            connection->Destroy();
        ShowRetryOffer();
    }
    CashModeState::Update(frameTime);
}

// Without a host the login is still created and sent, with a null profile.
void StateCashLogin::SendLogin()
{
    RaceHost* host = RaceHost::Get();
    Profile* profile = host ? host->GetActiveProfile() : nullptr;
    const String versionHash = host ? host->GetLoginVersionHash() : String();
    Send(CashCmdLogin::Create(this, profile, versionHash, true));
}

void StateCashLogin::OnEvent(Fm3::Event* event)
{
    if (!event)
        return;
    if (event->IsKindOf(Fm3::MmxOpenedEvent::ClassType()))
    {
        SendLogin();
        return;
    }
    if (auto* login = static_cast<CashCmdLogin*>(ReplyOf(event, CashCmdLogin::ClassType())))
    {
        switch (login->GetErrorCode())
        {
            case 0:
                // The deposit address is stored before the lobby is entered, so it is already in
                // the mode by then.
                if (CashMode* mode = GetCashMode())
                    mode->depositUrl = login->GetDepositUrl();
                GoTo(StateCashStartMenu::ClassType());
                break;
            case 100:
            case 101:
            case 103:
                ShowError(login->GetErrorMessage());
                break;
            case 102:
                // The link shows a fixed text, while its target comes from the reply. The three
                // texts are set before the dialog is shown.
                SetTextDirect(String("cash_activate_message"), login->GetErrorMessage());
                SetTextDirect(String("cash_activate_url"), PlatformSiteText);
                SetTextDirect(String("cash_activate_url_href"), login->GetErrorUrl());
                ShowDialog(String("cash_activate"), true);
                break;
            default:
                // For a code not listed above, the error box gets an empty text and the reply's
                // own message is left out.
                ShowError(std::u16string());
                break;
        }
        return;
    }
    if (event->IsKindOf(Fm3::MmxConnectionClosedEvent::ClassType()))
    {
        ShowRetryOffer();
        return;
    }
    OnOtherEvent(event);
}

bool StateCashLogin::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    Fm3::MmxConnection* connection = GetConnection();
    if (name == String("cancel"))
    {
        DropToMenu();
        return true;
    }
    if (name == String("retry"))
    {
        // These tests follow the order used in Enter. What remains, such as a closed or given-up
        // session, goes to this same state again and relies on Enter to open or replace the
        // session.
        if (connection && connection->IsOpen() && connection->IsBadConnection())
            connection->Resend();
        else if (connection && connection->IsOpen())
            SendLogin();
        else if (connection && connection->IsBadConnection() && !connection->HasGivenUp())
            connection->Resend();
        else
            GoTo(StateCashLogin::ClassType());
        return true;
    }
    if (name == String("url") || name == String("activate"))
    {
        ExitUrl::QuitToLink(GetDialog(), "StateCashLogin Activate");
        return true;
    }
    return CashModeState::OnCommand(command);
}
