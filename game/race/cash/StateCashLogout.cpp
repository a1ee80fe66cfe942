/*
 * Logs out in two steps: the reply to the logout closes the connection, and the closed event then
 * leads to the menu. The menu is therefore not entered on the reply itself, and a connection that
 * closes before the reply ends in the same place.
 */
#include "game/race/cash/StateCashLogout.h"

#include "engine/gui/element/GuiElement.h"
#include "engine/network/mmx/MmxConnection.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "game/race/cashnet/CashCmdLogout.h"

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateCashLogout, "StateCashLogout", CashModeState)

void StateCashLogout::Enter(Fm3::ModeState*)
{
    CloseDialog();
    Send(new CashCmdLogout(this));
    ShowConnecting();
}

void StateCashLogout::OnEvent(Fm3::Event* event)
{
    if (!event)
        return;
    // The reply's error code is not looked at; each answer to the logout closes the connection.
    if (ReplyOf(event, CashCmdLogout::ClassType()))
    {
        if (Fm3::MmxConnection* connection = GetConnection())
            connection->Close();
        return;
    }
    if (event->IsKindOf(Fm3::MmxConnectionClosedEvent::ClassType()))
    {
        BackToMenu();
        return;
    }
    OnOtherEvent(event);
}

bool StateCashLogout::OnCommand(Fm3::GuiElement* command)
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
        // With the connection gone there is nothing left to log out from, so "retry" goes to the
        // menu instead of sending again.
        if (!connection || connection->IsClosed())
        {
            BackToMenu();
        }
        else
        {
            connection->Resend();
            ShowConnecting();
        }
        return true;
    }
    return CashModeState::OnCommand(command);
}
