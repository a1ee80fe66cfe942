/*
 * Reads the own run's record on entry, keeps its values in fields, sends them to the server and
 * waits for the reply. Send builds a fresh command from those fields, so a new session can repeat
 * the result without reading the avatar again. A reply without an error leaves its text in
 * messages for StateCashFinished; after an error or a lost connection the state stays until the
 * player chooses. reconnectTried and openingSince hold how far the recovery has got, and both
 * start afresh on each entry.
 */
#include "game/race/cash/StateCashFinishedRace.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/network/mmx/MmxConnection.h"
#include "engine/network/mmx/MmxResponseEvent.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Avatar.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/CashRaceRules.h"
#include "game/race/cash/StateCashFinished.h"
#include "game/race/cash/StateCashLogin.h"
#include "game/race/cash/StateCashStartMenu.h"
#include "game/race/cashnet/CashCmdFinishedRace.h"
#include "game/race/cashnet/CashCmdLogin.h"
#include "game/physics/record/RaceDataText.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateCashFinishedRace, "StateCashFinishedRace", CashModeState)

StateCashFinishedRace::StateCashFinishedRace() : finished(0), time(0), crashes(0)
{
}

CashMode* StateCashFinishedRace::Cash() const
{
    return dynamic_cast<CashMode*>(GetMode());
}

void StateCashFinishedRace::Enter(Fm3::ModeState* previous)
{
    CashModeState::Enter(previous);
    CloseDialog();
    CashMode* mode = Cash();
    Fm3::Avatar* own = mode ? mode->GetOwnSkier() : nullptr;
    RaceData* run = own ? own->GetRecord() : nullptr;
    data = String();
    // A failed encoding is only logged and the result is still sent. Without a record it goes out
    // as not finished, with time and faults 0.
    if (!run || !RaceDataText::Encode(data, run))
        Fm3::Log::Error("the cash run cannot be written for the server");
    messages.RemoveAll();
    reconnectTried = false;
    openingSince = -1.0;
    finished = run && run->mStatus == RaceData::Finished ? 1 : 0;
    time = run ? run->mFinalTime : 0;
    crashes = run ? run->mFaultCount : 0;
    // Send reads finished, time, crashes and data from the fields, so they must be set before this
    // call.
    Send();
    // The late text needs both a passed deadline and a run that reached the finish; an unfinished
    // run shows the usual sending text whatever the time.
    const bool late = mode && CashRaceRules::ApplicationTime() > mode->shownDeadline;
    ShowNetworkBox(late && finished ? "message_passed_timeout" : "message_sendgame");
}

void StateCashFinishedRace::Leave(Fm3::ModeState* next)
{
    CloseDialog();
    CashModeState::Leave(next);
}

void StateCashFinishedRace::Send()
{
    Fm3::MmxConnection* connection = CashRaceRules::Connection();
    if (!connection)
        return;
    connection->AddRequest(new CashCmdFinishedRace(this, finished != 0, time, crashes, data));
    connection->SendBatch();
}

void StateCashFinishedRace::ShowNetworkBox(const char* textId)
{
    SetText(String("networkbox_message"), String(textId));
    ShowDialog(String("networkbox"), false);
}

void StateCashFinishedRace::Update(double frameTime)
{
    Fm3::MmxConnection* connection = CashRaceRules::Connection();
    // Only a "retry" that starts a new session sets openingSince, so the first sending after entry
    // is not timed here.
    if (CashRaceRules::OpenTimedOut(openingSince, connection))
    {
        if (connection)
            connection->Destroy();
        ShowRetryOffer();
    }
    CashModeState::Update(frameTime);
}

void StateCashFinishedRace::OnEvent(Fm3::Event* event)
{
    CashMode* mode = Cash();
    if (mode && event && event->IsKindOf(Fm3::MmxResponseEvent::ClassType()))
    {
        Fm3::MmxClientRequest* request = static_cast<Fm3::MmxResponseEvent*>(event)->mpRequest;
        // The login of a new session: the result's own answer follows it
        // and tells how it went.
        if (dynamic_cast<CashCmdLogin*>(request))
            return;
        auto* reply = dynamic_cast<CashCmdFinishedRace*>(request);
        if (reply)
        {
            if (reply->GetErrorCode() == 0)
            {
                // The message is stored before the state changes, because StateCashFinished counts
                // the messages when it is entered.
                messages.Append(reply->GetMessage());
                mode->SetState(&StateCashFinished::ClassType());
            }
            else
                ShowError(reply->GetErrorMessage());
            return;
        }
    }
    if (CashRaceRules::IsConnectionLoss(event))
    {
        ShowRetryOffer();
        return;
    }
    // Pushes are dropped here and do not reach the base class while the result is pending.
    if (CashRaceRules::IsPush(event))
        return;
    CashModeState::OnEvent(event);
}

bool StateCashFinishedRace::OnCommand(Fm3::GuiElement* command)
{
    CashMode* mode = Cash();
    Fm3::MmxConnection* connection = CashRaceRules::Connection();
    const String name = command ? command->GetName() : String();
    if (mode && name == String("cancel"))
    {
        // The result is given up: set aside by the server, it must not go
        // out with the next retry; still on the line, its late answer must
        // not reach the next request.
        if (connection)
        {
            connection->ClearKeptBatch();
            connection->ClearBatch();
        }
        // A session that is not open any more is replaced by the login's.
        if (!connection || !connection->IsOpen())
            mode->SetState(&StateCashLogin::ClassType());
        else
            mode->SetState(&StateCashStartMenu::ClassType());
        return true;
    }
    if (mode && name == String("retry"))
    {
        // On a broken session that is not closed, the first "retry" finds reconnectTried false,
        // sets it and resends. If the session is still not open at the second "retry", this test
        // holds and a new session starts. A closed session comes here at once, whatever the flag
        // says.
        if (connection && (connection->IsClosed() || (reconnectTried && !connection->IsOpen())))
        {
            // The session is gone, or it does not come back: a new one
            // logs in and the result goes out with the login.
            reconnectTried = false;
            openingSince = CashRaceRules::ApplicationTime();
            // The login has to come before the result, so Relogin runs before Send. openingSince
            // is set ahead of both, which lets Update time the new session from its start.
            CashRaceRules::Relogin(this, connection);
            Send();
        }
        else if (connection)
        {
            // An open session clears the flag, so a later break gets a reconnect of its own before
            // the session is replaced.
            reconnectTried = !connection->IsOpen();
            connection->Resend();
        }
        ShowNetworkBox("message_sendgame");
        return true;
    }
    return CashModeState::OnCommand(command);
}
