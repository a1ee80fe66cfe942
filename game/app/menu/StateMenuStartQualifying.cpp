/*
 * Asks the server to start the qualifying mode and turns the reply into a box whose buttons choose
 * the next state. Enter opens the waiting box and sends the request; OnEvent picks out the reply
 * and replaces that box with the server's message or an error. OnCommand then goes on to the track
 * selection, sends again or goes back, with sessionRefused deciding where back leads.
 */
#include "game/app/menu/StateMenuStartQualifying.h"

#include "engine/gui/system/GuiSystem.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ServerCommands.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuPlay.h"
#include "game/app/menu/StateMenuTrackSelection.h"

#include <memory>

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateMenuStartQualifying, "StateMenuStartQualifying", StateMenuMode)

void StateMenuStartQualifying::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    if (Fm3::GuiSystem* gui = GetGui())
    {
        gui->SetAlias(String("networkbox_message"), String(StartMessage));
        mpDialog = gui->CreateDialog(String(WaitingBox), false, String(), MenuLink);
    }
    auto request = std::make_shared<Fm3::NetworkRequest>();
    request->NewCommand(String("startqualifyingmode"));
    SendWithSession(request);
    sessionRefused = false;
}

void StateMenuStartQualifying::OnEvent(Fm3::Event* event)
{
    Reply reply;
    if (!TakeReply(event, mpDialog, reply))
    {
        StateMenuMode::OnEvent(event);
        return;
    }
    // Kept beyond this reply because "cancel" comes later: after a refused session it leads to the
    // login, otherwise to the play menu.
    if (reply.authError != 0)
        sessionRefused = true;
    if (reply.authError == 0 && reply.status == Fm3::NetworkRequest::StatusOk)
    {
        reply.dialog = String("ad_messagebox");
        Fm3::GuiSystem* gui = GetGui();
        // GetCommand(0) needs at least one command in the reply; without one the box still opens,
        // but its text is not overridden.
        if (gui && reply.request->GetCommandQuantity() > 0)
        {
            std::u16string message;
            Fm3::ParseMessageResponse(message, reply.request->GetCommand(0));
            gui->SetTextOverride(String("ad_messagebox_message"), message);
        }
    }
    else
        ChooseErrorBox(reply);
    FinishReply(reply, mpDialog);
}

bool StateMenuStartQualifying::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    if (name == String("cancel"))
    {
        CancelRequest();
        if (sessionRefused)
            GoTo(StateMenuLogin::ClassType());
        else
        {
            if (MenuMode* menu = GetMenuMode())
                menu->optionsFlag = false;
            GoTo(StateMenuPlay::ClassType());
        }
        return true;
    }
    if (name == String("okay"))
    {
        GoTo(StateMenuTrackSelection::ClassType());
        return true;
    }
    if (name == String("retry"))
    {
        // Leaving and entering the same state runs the whole start again: a new waiting box, a new
        // request and sessionRefused back to false.
        Leave(this);
        Enter(this);
        return true;
    }
    return StateMenuMode::OnCommand(command);
}
