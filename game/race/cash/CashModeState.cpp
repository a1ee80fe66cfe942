/*
 * Gives the cash states their common ground: dialogs, the server connection and the handling of
 * events that no state claims. A command goes out through Send, and its answer comes back as a
 * response event from which ReplyOf takes the command again. Whatever a state does not recognise
 * it can pass to OnOtherEvent. The dialog methods hand the state itself to CashDialogs, which
 * works on its dialog slot.
 */
#include "game/race/cash/CashModeState.h"

#include "engine/foundation/log/Log.h"
#include "engine/network/mmx/MmxBadConnectionEvent.h"
#include "engine/network/mmx/MmxClientRequest.h"
#include "engine/network/mmx/MmxConnection.h"
#include "engine/network/mmx/MmxResponseEvent.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/system/System.h"
#include "game/race/app/RaceHost.h"
#include "game/race/cash/CashDialogs.h"
#include "game/race/cash/CashMode.h"
#include "game/race/cashnet/CashCommand.h"
#include "game/race/cashnet/CashPushEvent.h"

FM3_IMPLEMENT_TYPE(CashModeState, "CashModeState", Fm3::ModeState)

void CashModeState::SetText(const Fm3::String& element, const Fm3::String& textId)
{
    CashDialogs::SetText(element, textId);
}

void CashModeState::SetTextDirect(const Fm3::String& element, const std::u16string& text)
{
    CashDialogs::SetTextDirect(element, text);
}

void CashModeState::ShowDialog(const Fm3::String& name, bool modal)
{
    CashDialogs::ShowDialog(*this, name, modal);
}

void CashModeState::CloseDialog()
{
    CashDialogs::CloseDialog(*this);
}

void CashModeState::ShowError(const std::u16string& message)
{
    CashDialogs::ShowError(*this, message);
}

void CashModeState::ShowConnecting()
{
    CashDialogs::ShowConnecting(*this);
}

void CashModeState::ShowRetryOffer()
{
    CashDialogs::ShowRetryOffer(*this);
}

CashMode* CashModeState::GetCashMode() const
{
    // Null when the state runs in a mode that is not a cash mode.
    return dynamic_cast<CashMode*>(GetMode());
}

Fm3::MmxConnection* CashModeState::GetConnection()
{
    Fm3::System* system = Fm3::System::Current();
    return system ? dynamic_cast<Fm3::MmxConnection*>(system->GetConnection()) : nullptr;
}

void CashModeState::Send(CashCommand* command)
{
    Fm3::MmxConnection* connection = GetConnection();
    if (!connection)
    {
        Fm3::Log::Error("no connection to the cash-game server for the command");
        // Send takes the command over: without a connection it is deleted here, so the caller must
        // not touch it after the call.
        delete command;
        return;
    }
    connection->AddRequest(command);
    // The batch is sent at once, so the command does not wait for further requests.
    connection->SendBatch();
}

void CashModeState::GoTo(const Fm3::Rtti& type)
{
    if (Fm3::Mode* mode = GetMode())
        mode->SetState(&type);
}

void CashModeState::BackToMenu()
{
    if (RaceHost* host = RaceHost::Get())
        host->SwitchToMenu();
}

CashCommand* CashModeState::ReplyOf(Fm3::Event* event, const Fm3::Rtti& type)
{
    if (!event || !event->IsKindOf(Fm3::MmxResponseEvent::ClassType()))
        return nullptr;
    Fm3::MmxClientRequest* request = static_cast<Fm3::MmxResponseEvent*>(event)->mpRequest;
    // The cast relies on the type asked for being a CashCommand or derived from it; a reply to
    // another command gives null.
    return request && request->IsKindOf(type) ? static_cast<CashCommand*>(request) : nullptr;
}

bool CashModeState::IsPush(Fm3::Event* event)
{
    return event && event->IsKindOf(CashPushEvent::ClassType());
}

void CashModeState::OnOtherEvent(Fm3::Event* event)
{
    if (event && event->IsKindOf(Fm3::MmxBadConnectionEvent::ClassType()))
    {
        ShowRetryOffer();
        return;
    }
    // Server pushes end here without any action; a state that wants one has to look at it before
    // calling this method.
    if (IsPush(event))
        return;
    // The class is named so that the call is not virtual; otherwise a state whose OnEvent ends in
    // this method would be called again without end.
    CashModeState::OnEvent(event);
}

void CashModeState::DropToMenu()
{
    // The connection is destroyed before the switch to the menu; when there is none, only the
    // switch remains.
    if (Fm3::MmxConnection* connection = GetConnection())
        connection->Destroy();
    BackToMenu();
}
