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
#include "game/race/data/RaceDataText.h"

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
    if (!run || !RaceDataText::Encode(data, run))
        Fm3::Log::Error("the cash run cannot be written for the server");
    messages.RemoveAll();
    finished = run && run->mStatus == RaceData::Finished ? 1 : 0;
    time = run ? run->mFinalTime : 0;
    crashes = run ? run->mFaultCount : 0;
    Send();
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

void StateCashFinishedRace::OnEvent(Fm3::Event* event)
{
    CashMode* mode = Cash();
    if (mode && event && event->IsKindOf(Fm3::MmxResponseEvent::ClassType()))
    {
        auto* reply =
            dynamic_cast<CashCmdFinishedRace*>(static_cast<Fm3::MmxResponseEvent*>(event)->mpRequest);
        if (reply)
        {
            if (reply->GetErrorCode() == 0)
            {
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
        // The result the server set aside is given up with it: the next
        // retry, the lobby's or the login's, must not send it.
        if (connection)
            connection->ClearKeptBatch();
        if (!connection || connection->IsClosed())
            mode->SetState(&StateCashLogin::ClassType());
        else
            mode->SetState(&StateCashStartMenu::ClassType());
        return true;
    }
    if (mode && name == String("retry"))
    {
        if (connection && connection->IsClosed())
        {
            connection->Open(connection->IsEncrypted());
            Send();
        }
        else if (connection)
            connection->Resend();
        ShowNetworkBox("message_sendgame");
        return true;
    }
    return CashModeState::OnCommand(command);
}
