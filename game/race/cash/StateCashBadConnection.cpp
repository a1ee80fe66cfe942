#include "game/race/cash/StateCashBadConnection.h"

#include "engine/gui/element/GuiElement.h"
#include "engine/network/mmx/MmxBadConnectionEvent.h"
#include "engine/network/mmx/MmxConnection.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "engine/runtime/mode/ModeStack.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/CashOnlineTime.h"
#include "game/race/cash/CashRaceRules.h"
#include "game/race/cash/StateCashFinishedRace.h"
#include "game/race/cash/StateCashLogin.h"
#include "game/race/cash/StateCashRacing.h"
#include "game/race/cash/StateCashStarting.h"
#include "game/race/cashnet/CashCmdLogin.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateCashBadConnection, "StateCashBadConnection", CashModeState)

void StateCashBadConnection::Enter(Fm3::ModeState* previous)
{
    CloseDialog();
    CashMode* mode = GetCashMode();
    wasPaused = mode ? mode->paused : 0;
    if (mode)
        mode->PauseRace();
    mpPrevious = previous;
    raceUnderWay = previous && (previous->IsKindOf(StateCashRacing::ClassType()) ||
                                previous->IsKindOf(StateCashStarting::ClassType()));
    reconnectTried = false;
    loggingIn = false;
    openingSince = -1.0;
    // A session that no longer reconnects by itself, or one that ended,
    // is not shown as being restored: the box says it failed.
    Fm3::MmxConnection* connection = GetConnection();
    const bool lost = !connection || connection->IsClosed() || connection->HasGivenUp();
    ShowConnectionBox(lost, lost);
}

void StateCashBadConnection::Leave(Fm3::ModeState*)
{
    CashMode* mode = GetCashMode();
    if (mode && !wasPaused)
        mode->ResumeRace();
    CloseDialog();
}

void StateCashBadConnection::ShowConnectionBox(bool broken, bool error)
{
    // A session that ended is offered a retry as well: it logs in anew.
    const String box(broken ? "networkbox_retry" : "networkbox");
    SetText(box + String("_cancel"), String(raceUnderWay ? "dialog_giveup" : "dialog_lobby"));
    SetText(box + String("_message"), String(error ? "message_network_error" : "message_cash_connecting"));
    ShowDialog(box, true);
}

void StateCashBadConnection::Update(double)
{
    CashMode* mode = GetCashMode();
    if (mode && mode->mpOnlineTimeHud)
    {
        const std::int32_t remaining = CashOnlineTime::Remaining(*mode);
        CashOnlineTime::Show(*mode, remaining, 1);
        if (remaining < 0)
        {
            mode->CreateHudLayout(0, false);
            GoTo(StateCashFinishedRace::ClassType());
            return;
        }
    }
    Fm3::MmxConnection* connection = GetConnection();
    if (CashRaceRules::OpenTimedOut(openingSince, connection))
    {
        loggingIn = false;
        ShowConnectionBox(true, true);
        return;
    }
    Fm3::GuiElement* dialog = GetDialog();
    if (connection && connection->IsOpen() && !loggingIn &&
        !(dialog && dialog->GetName() == String("messagebox")))
    {
        SetText(String("messagebox_message"), String("message_cash_backonline"));
        SetText(String("messagebox_okay"), String("dialog_resume"));
        ShowDialog(String("messagebox"), true);
    }
}

void StateCashBadConnection::OnEvent(Fm3::Event* event)
{
    if (!event)
        return;
    if (auto* login = static_cast<CashCmdLogin*>(ReplyOf(event, CashCmdLogin::ClassType())))
    {
        if (login->GetErrorCode() != 0)
        {
            // Not logged in: the connection is not back for the race, the
            // box says why until the player gives up.
            ShowError(login->GetErrorMessage());
            return;
        }
        // The note that the connection is back follows.
        loggingIn = false;
        return;
    }
    if (event->IsKindOf(Fm3::MmxBadConnectionEvent::ClassType()))
    {
        ShowConnectionBox(true, true);
        return;
    }
    if (event->IsKindOf(Fm3::MmxConnectionClosedEvent::ClassType()))
    {
        ShowConnectionBox(true, true);
        return;
    }
    if (IsPush(event))
        return;
    CashModeState::OnEvent(event);
}

bool StateCashBadConnection::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    if (name == String("retry"))
    {
        Fm3::MmxConnection* connection = GetConnection();
        // A session whose transport stopped reconnecting is taken for lost
        // (a server that restarted has forgotten it): a new one logs in at
        // once instead of trying the old one again while the clock runs.
        if (connection && (connection->IsClosed() || connection->HasGivenUp() ||
                           ((reconnectTried || loggingIn) && !connection->IsOpen())))
        {
            reconnectTried = false;
            loggingIn = true;
            openingSince = CashRaceRules::ApplicationTime();
            CashRaceRules::Relogin(this, connection);
        }
        else if (connection)
        {
            reconnectTried = !connection->IsOpen();
            connection->Resend();
        }
        ShowConnectionBox(false, false);
        return true;
    }
    if (name == String("cancel"))
    {
        GoTo(StateCashLogin::ClassType());
        return true;
    }
    if (name == String("okay"))
    {
        Fm3::ModeStack* stack = GetStack();
        if (stack && mpPrevious)
            stack->ReplaceTopState(mpPrevious);
        return true;
    }
    return CashModeState::OnCommand(command);
}
