/*
 * Takes the player from the menu into the cash game, driven by connection events. Enter shows the
 * waiting box and calls Connect, which sends the login at once or opens a session whose opened
 * event sends it. The login's answer sets loginAccepted and messageOfTheDay; the logout's answer,
 * expected after it, reads both to decide whether the cash mode starts. Lost connections and
 * timeouts meet in OnConnectionLost, whose box leads back through OnCommand. The cancelling flag
 * brackets each Destroy call, so the state does not react to ending its own session.
 */
#include "game/app/menu/StateMenuStartCash.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/network/mmx/MmxBadConnectionEvent.h"
#include "engine/network/mmx/MmxConnection.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "engine/network/mmx/MmxOpenedEvent.h"
#include "engine/network/mmx/MmxPushEvent.h"
#include "engine/runtime/system/System.h"
#include "game/app/Game.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuUpdater.h"
#include "game/race/cash/CashDialogs.h"
#include "game/race/cash/CashModeState.h"
#include "game/race/cash/CashRaceRules.h"
#include "game/race/cash/ExitUrl.h"
#include "game/race/cashnet/CashCmdLogin.h"
#include "game/race/cashnet/CashCmdLogout.h"
#include "game/settings/profile/ProfileConfig.h"

FM3_IMPLEMENT_TYPE(StateMenuStartCash, "StateMenuStartCash", StateMenuMode)

using Fm3::String;

namespace StateMenuStartCashParts
{

Fm3::MmxConnection* Connection()
{
    // Null when there is no system, no connection or one of another type, so a caller must test
    // the result before using it.
    Fm3::System* system = Fm3::System::Current();
    return system ? dynamic_cast<Fm3::MmxConnection*>(system->GetConnection()) : nullptr;
}

} // namespace StateMenuStartCashParts

using namespace StateMenuStartCashParts;

StateMenuStartCash::StateMenuStartCash() : cancelling(false), loginAccepted(false)
{
}

std::u16string StateMenuStartCash::ActivationLabel(const std::u16string& url)
{
    // The prefix has to go first, or the cut at the first colon would leave just "http". After
    // that "host:80/page" becomes "host:80" and then "host"; a search that finds nothing returns
    // npos, with which substr keeps the whole text.
    std::u16string label = url;
    if (label.find(u"http://") != std::u16string::npos)
        label.erase(0, 7);
    label = label.substr(0, label.find(u'/'));
    return label.substr(0, label.find(u':'));
}

void StateMenuStartCash::ShowConnecting()
{
    CashDialogs::SetText(String("networkbox_message"), String("message_cash_connecting"));
    CashDialogs::ShowDialog(*this, String(WaitingBox), false);
}

void StateMenuStartCash::ShowMessageOfTheDay()
{
    CashDialogs::SetTextDirect(String("messagebox_message"), messageOfTheDay);
    CashDialogs::ShowDialog(*this, String("messagebox"), true);
}

void StateMenuStartCash::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    mpDialog = nullptr;
    ShowConnecting();
    // The resets come before Connect, which may set openingSince to the current time; clearing it
    // afterwards would lose the start of the timeout that Update watches.
    openingSince = -1.0;
    loginAccepted = false;
    messageOfTheDay.clear();
    Connect();
}

void StateMenuStartCash::Connect()
{
    Fm3::MmxConnection* connection = Connection();
    if (!connection)
        return;
    if (connection->IsOpen())
    {
        SendLogin(connection);
        return;
    }
    // A session left broken or closing would never open: a new one.
    if (!connection->IsClosed() && !connection->IsOpening())
    {
        // Without the flag, OnEvent would take the closing of the old session for a lost
        // connection and show the retry box during the new attempt.
        cancelling = true;
        connection->Destroy();
        cancelling = false;
    }
    openingSince = CashRaceRules::ApplicationTime();
    connection->Open(true);
}

void StateMenuStartCash::Update(double frameTime)
{
    Fm3::MmxConnection* connection = Connection();
    if (CashRaceRules::OpenTimedOut(openingSince, connection))
    {
        cancelling = true;
        if (connection)
            connection->Destroy();
        cancelling = false;
        // OnEvent shows no retry box while cancelling is set, so it is shown from here; false
        // skips the ResetMuxServer call that a closed session gets.
        OnConnectionLost(false);
    }
    StateMenuMode::Update(frameTime);
}

void StateMenuStartCash::SendLogin(Fm3::MmxConnection* connection)
{
    Game* game = GetGame();
    String hash;
    if (game)
        game->GetVersionHash(hash);
    connection->AddRequest(CashCmdLogin::Create(this, GetActiveProfile(), hash, false));
    // The logout must follow the login: its answer is the signal to start the cash mode, and
    // OnEvent then relies on loginAccepted and messageOfTheDay being set already.
    connection->AddRequest(new CashCmdLogout(this));
    connection->SendBatch();
}

void StateMenuStartCash::OnEvent(Fm3::Event* event)
{
    if (!event)
        return;
    if (event->IsKindOf(Fm3::MmxOpenedEvent::ClassType()))
    {
        if (Fm3::MmxConnection* connection = Connection())
            SendLogin(connection);
        return;
    }
    if (CashCommand* login = CashModeState::ReplyOf(event, CashCmdLogin::ClassType()))
    {
        // Any answer to the login counts, a refusal included, since it shows that the multiplexer
        // can be reached.
        ReportCashServer(true);
        OnLoginAnswer(*login);
        return;
    }
    if (CashModeState::ReplyOf(event, CashCmdLogout::ClassType()))
    {
        Game* game = GetGame();
        // With a message to show, the start waits for "okay" in OnCommand; after a refused login
        // nothing happens here and the box from OnLoginAnswer stays.
        if (loginAccepted && messageOfTheDay.empty() && game)
            game->StartCashMode();
        return;
    }
    const bool closed = event->IsKindOf(Fm3::MmxConnectionClosedEvent::ClassType());
    if (closed || event->IsKindOf(Fm3::MmxBadConnectionEvent::ClassType()))
    {
        // A connection that could not be made: the cash game's roads close
        // until the multiplexer answers again.
        if (!closed)
            ReportCashServer(false);
        if (!cancelling)
            OnConnectionLost(closed);
        return;
    }
    if (event->IsKindOf(Fm3::MmxPushEvent::ClassType()))
        return;
    StateMenuMode::OnEvent(event);
}

void StateMenuStartCash::ReportCashServer(bool answered)
{
    Game* game = GetGame();
    if (ServerWatch* watch = game ? game->GetServerWatch() : nullptr)
        watch->Report(ServerWatch::Server::Mux, answered);
}

void StateMenuStartCash::OnLoginAnswer(CashCommand& login)
{
    String dialog("messagebox");
    loginAccepted = false;
    Profile* profile = GetActiveProfile();
    switch (login.GetErrorCode())
    {
        case 0:
            // The cast relies on OnEvent passing in only a reply that it asked for as
            // CashCmdLogin.
            messageOfTheDay = static_cast<CashCmdLogin&>(login).GetMotd();
            loginAccepted = true;
            if (messageOfTheDay.empty())
            {
                // The logout's answer starts the cash mode.
                CashDialogs::CloseDialog(*this);
                // This path returns early, so it stores the registered mark itself instead of
                // reaching the common end of the method.
                ProfileConfig::SetRegistered(profile, 1);
                SaveProfiles();
                return;
            }
            CashDialogs::SetTextDirect(String("messagebox_message"), messageOfTheDay);
            break;
        case 4:
            dialog = String("updater_error");
            CashDialogs::SetTextDirect(String("updater_error_message"), login.GetErrorMessage());
            break;
        case 101:
            // Code 101 also marks the profile as underaged, then shows the server's text like
            // codes 100 and 103.
            ProfileConfig::SetUnderaged(profile);
            [[fallthrough]];
        case 100:
        case 103:
            dialog = String(WaitingBox);
            CashDialogs::SetTextDirect(String("networkbox_message"), login.GetErrorMessage());
            break;
        case 102:
            dialog = String("cash_activate");
            CashDialogs::SetTextDirect(String("cash_activate_message"), login.GetErrorMessage());
            CashDialogs::SetTextDirect(String("cash_activate_url_href"), login.GetErrorUrl());
            CashDialogs::SetTextDirect(String("cash_activate_url"), ActivationLabel(login.GetErrorUrl()));
            break;
        default:
            dialog = String(WaitingBox);
            CashDialogs::SetText(String("networkbox_message"), String("message_network_error"));
            break;
    }
    // Only code 0 with a message arrives here with loginAccepted true; a refusal, 102 for example,
    // writes 0 over an earlier 1.
    ProfileConfig::SetRegistered(profile, loginAccepted ? 1 : 0);
    SaveProfiles();
    CashDialogs::ShowDialog(*this, dialog, true);
}

void StateMenuStartCash::OnConnectionLost(bool closed)
{
    Game* game = GetGame();
    if (closed && game)
        game->ResetMuxServer();
    CashDialogs::SetText(String("networkbox_retry_message"), String("message_network_retry"));
    ProfileConfig::SetRegistered(GetActiveProfile(), 0);
    SaveProfiles();
    CashDialogs::ShowDialog(*this, String("networkbox_retry"), true);
}

bool StateMenuStartCash::OnCommand(Fm3::GuiElement* command)
{
    // A match with one of the names below means that command is not null, so the "url" branch can
    // use it without a test.
    const String name = command ? command->GetName() : String();
    Fm3::MmxConnection* connection = Connection();
    if (name == String("cancel"))
    {
        cancelling = true;
        if (connection)
            connection->Destroy();
        cancelling = false;
        GoTo(StateMenuLogin::ClassType());
        return true;
    }
    if (name == String("okay"))
    {
        if (Game* game = GetGame())
            game->StartCashMode();
        return true;
    }
    if (name == String("retry"))
    {
        ShowConnecting();
        if (!connection)
            return true;
        if (connection->IsClosed() || connection->HasGivenUp())
            Connect();
        else
        {
            connection->Resend();
            // An accepted login has already brought its message, so the message box takes the
            // place of the waiting box just shown.
            if (loginAccepted)
                ShowMessageOfTheDay();
        }
        return true;
    }
    if (name == String("url") || name == String("activate"))
    {
        // The address comes from the server: only a plain web address is
        // opened.
        ExitUrl::QuitToLink(command->GetDialog(), "StateMenuStartCash Activate");
        return true;
    }
    if (name == String("update"))
    {
        StateMenuUpdater::StartUpdater("StateMenuStartCash: starting Updater.exe");
        return true;
    }
    return StateMenuMode::OnCommand(command);
}
