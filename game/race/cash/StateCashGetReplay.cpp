/*
 * Asks the server for the match named by the mode's selectedMatchId and holds the two race-data
 * texts of the reply. Enter removes the avatars, sends the request and shows the connecting box;
 * OnEvent switches to StateCashReplay once both texts are there. After an error or a closed
 * connection the state stays and OnCommand decides: send again, or go back through the login.
 */
#include "game/race/cash/StateCashGetReplay.h"

#include "engine/gui/element/GuiElement.h"
#include "engine/network/mmx/MmxConnection.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "engine/network/mmx/MmxResponseEvent.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cash/CashRaceRules.h"
#include "game/race/cash/StateCashLogin.h"
#include "game/race/cash/StateCashReplay.h"
#include "game/race/cashnet/CashCmdGetGame.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateCashGetReplay, "StateCashGetReplay", CashModeState)

CashMode* StateCashGetReplay::Cash() const
{
    return dynamic_cast<CashMode*>(GetMode());
}

void StateCashGetReplay::Enter(Fm3::ModeState* previous)
{
    CashModeState::Enter(previous);
    CloseDialog();
    CashMode* mode = Cash();
    if (!mode)
        return;
    mode->RemoveAllAvatars();
    if (Fm3::MmxConnection* connection = CashRaceRules::Connection())
    {
        connection->AddRequest(new CashCmdGetGame(this, mode->selectedMatchId));
        connection->SendBatch();
    }
    ShowConnecting();
}

void StateCashGetReplay::Leave(Fm3::ModeState* next)
{
    CloseDialog();
    CashModeState::Leave(next);
}

void StateCashGetReplay::OnEvent(Fm3::Event* event)
{
    CashMode* mode = Cash();
    if (mode && event && event->IsKindOf(Fm3::MmxResponseEvent::ClassType()))
    {
        auto* reply = dynamic_cast<CashCmdGetGame*>(static_cast<Fm3::MmxResponseEvent*>(event)->mpRequest);
        if (reply)
        {
            // An error code of 0 is not enough: a reply with one of the two texts empty takes the
            // error path as well.
            if (reply->GetErrorCode() == 0 && reply->GetData0().GetLength() > 0 &&
                reply->GetData1().GetLength() > 0)
            {
                // Both texts are copied into the fields before the switch, so they are in place
                // when the replay state takes over.
                data0 = reply->GetData0();
                data1 = reply->GetData1();
                mode->SetState(&StateCashReplay::ClassType());
            }
            else
                ShowError(reply->GetErrorMessage());
            return;
        }
    }
    if (event && event->IsKindOf(Fm3::MmxConnectionClosedEvent::ClassType()))
    {
        SetText(String("networkbox_message"), String("message_network_error"));
        ShowDialog(String("networkbox"), false);
        return;
    }
    OnOtherEvent(event);
}

bool StateCashGetReplay::OnCommand(Fm3::GuiElement* command)
{
    CashMode* mode = Cash();
    const String name = command ? command->GetName() : String();
    if (mode && name == String("cancel"))
    {
        // The way back leads through the login state, which on an open, unbroken connection logs
        // in again and reaches the lobby once that is accepted.
        mode->SetState(&StateCashLogin::ClassType());
        return true;
    }
    if (mode && name == String("retry"))
    {
        Fm3::MmxConnection* connection = CashRaceRules::Connection();
        // Resending needs a session that is not closed. Otherwise the login state takes over, and
        // the request for the match is not repeated from here.
        if (connection && !connection->IsClosed())
            connection->Resend();
        else
            mode->SetState(&StateCashLogin::ClassType());
        return true;
    }
    return CashModeState::OnCommand(command);
}
