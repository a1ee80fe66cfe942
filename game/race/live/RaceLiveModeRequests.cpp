/*
 * Carries the live states' requests to the game server and turns the answers into dialogs.
 * SendRequest hands a request to the session and puts a wait box in the state's dialog; the answer
 * comes back as an event, which the state passes to HandleReply. That either lets the state's
 * accept function take the result or has ShowReplyBox replace the wait box with an error box. The
 * state's one dialog slot links the steps: whoever opens a box closes the one before it.
 */
#include "game/race/live/RaceLiveMode.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/NetworkSession.h"
#include "engine/network/server/ServerErrors.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/event/SessionEvent.h"
#include "engine/runtime/mode/ModeState.h"
#include "engine/runtime/system/System.h"
#include "game/race/app/RaceHost.h"

using Fm3::String;

namespace LiveRequestParts
{

// Null without a GUI system of this type; requests are then still sent and answered, only without
// boxes.
Fm3::GuiSystem* RequestGui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

} // namespace LiveRequestParts

using namespace LiveRequestParts;

bool RaceLiveMode::SendRequest(Fm3::ModeState* state, std::shared_ptr<Fm3::NetworkRequest> request,
                               const String& waitMessage, bool networkBox)
{
    RaceHost* host = RaceHost::Get();
    Fm3::NetworkSession* session = host ? host->GetSession() : nullptr;
    if (!state || !request || !session)
    {
        Fm3::Log::Error("no game server session for the request");
        return false;
    }
    // The request is moved into the session, so the pointer is empty from here on and must not be
    // used below.
    session->Send(std::move(request), this, state);
    Fm3::GuiSystem* gui = RequestGui();
    // Still true: the request is under way, and only the wait box is missing.
    if (!gui)
        return true;
    const String box(networkBox ? "networkbox" : "monolog");
    gui->SetAlias(String(networkBox ? "networkbox_message" : "monolog_message"), waitMessage);
    if (state->GetDialog())
        gui->CloseDialog(state->GetDialog(), -1);
    state->SetDialog(gui->CreateDialog(box, networkBox, String(), 4));
    return true;
}

// The return value tells whether the event was a session event, not whether the request succeeded:
// errors and requests still under way give true as well.
bool RaceLiveMode::HandleReply(Fm3::ModeState* state, Fm3::Event* event,
                               const std::function<bool(Fm3::NetworkRequest&)>& accept)
{
    if (!event || !event->IsKindOf(Fm3::SessionEvent::ClassType()))
        return false;
    const auto& answer = static_cast<const Fm3::SessionEvent&>(*event);
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    String box("messagebox");
    // An error of the session itself is reported before the request is looked at, so its status
    // plays no part here.
    if (answer.result != ERROR_OK)
    {
        if (application)
            application->ShowNetworkError(answer.result, box, answer.message);
        ShowReplyBox(state, box);
        return true;
    }
    Fm3::NetworkRequest* request = answer.mpRequest;
    // An answer without a request is treated as malformed. The command error case below can
    // therefore use the request without a test.
    int status = request ? request->GetStatus() : Fm3::NetworkRequest::StatusFormatError;
    if (status == Fm3::NetworkRequest::StatusOk)
    {
        // Once accept returns true the state may have been left, so nothing here touches it or its
        // dialog afterwards. A refused or missing accept turns a good status into a format error.
        if (accept && accept(*request))
            return true;
        status = Fm3::NetworkRequest::StatusFormatError;
    }
    Fm3::GuiSystem* gui = RequestGui();
    switch (status)
    {
    case Fm3::NetworkRequest::StatusGivenUp:
        box = String("networkbox_retry");
        if (gui)
            gui->SetAlias(String("networkbox_retry_message"), String("message_network_retry"));
        break;
    case Fm3::NetworkRequest::StatusCommandError:
        if (application)
            application->ShowNetworkError(request->GetErrorCode(), box, request->GetErrorText());
        break;
    case Fm3::NetworkRequest::StatusFormatError:
        box = String("networkbox");
        if (gui)
            gui->SetAlias(String("networkbox_message"), String("message_network_error"));
        break;
    default:
        // Still under way: the wait box stays.
        return true;
    }
    ShowReplyBox(state, box);
    return true;
}

void RaceLiveMode::ShowReplyBox(Fm3::ModeState* state, const String& box)
{
    Fm3::GuiSystem* gui = RequestGui();
    if (!gui || !state)
        return;
    // The old dialog is closed before SetDialog overwrites the pointer, which would otherwise
    // leave the wait box open with nobody to close it.
    if (state->GetDialog())
        gui->CloseDialog(state->GetDialog(), -1);
    state->SetDialog(gui->CreateDialog(box, true, String(), 4));
}
