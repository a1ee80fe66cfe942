/*
 * Logs the active profile in at the server and acts on the answer. Enter opens a waiting box and
 * sends a request; OnEvent looks at the authentication error first and the status second, then
 * either moves on to the profile list or replaces the waiting box. The buttons of these boxes
 * arrive in OnCommand, where "retry" runs through Enter once more.
 */
#include "game/app/menu/StateMenuProfileLogin.h"

#include "engine/gui/system/GuiSystem.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/app/Game.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"

#include <memory>

FM3_IMPLEMENT_TYPE(StateMenuProfileLogin, "StateMenuProfileLogin", StateMenuMode)

using Fm3::String;

namespace StateMenuProfileLoginParts
{

// The status of a reply that shows no box at all.
constexpr int SilentStatus = 4;

} // namespace StateMenuProfileLoginParts

StateMenuProfileLogin::StateMenuProfileLogin() : sessionRefused(false)
{
}

void StateMenuProfileLogin::Enter(Fm3::ModeState* previous)
{
    StateMenuMode::Enter(previous);
    if (Fm3::GuiSystem* gui = GetGui())
    {
        // The alias picks the message of the waiting box, so it is set before the box is created.
        gui->SetAlias(String("networkbox_message"), String(StartMessage));
        mpDialog = gui->CreateDialog(String(WaitingBox), false, String(), MenuLink);
    }
    // The session adds its login and the stored statistics.
    SendWithSession(std::make_shared<Fm3::NetworkRequest>());
    // Clears a refusal left from an earlier attempt, since "retry" enters the same object again.
    sessionRefused = false;
}

void StateMenuProfileLogin::OnEvent(Fm3::Event* event)
{
    Reply reply;
    // The order of the tests matters: TakeReply is asked only about session events, and what it
    // does not take goes on to the base.
    if (!event || !event->IsKindOf(Fm3::SessionEvent::ClassType()) || !TakeReply(event, mpDialog, reply))
    {
        StateMenuMode::OnEvent(event);
        return;
    }
    // Only an authentication error clears this; with any other status the profile is stored as
    // registered.
    bool accepted = true;
    bool answered = false;
    if (reply.authError != 0)
    {
        ChooseErrorBox(reply);
        accepted = false;
        sessionRefused = true;
    }
    else if (reply.status == Fm3::NetworkRequest::StatusOk)
    {
        reply.dialog = String();
        answered = true;
    }
    else if (reply.status == StateMenuProfileLoginParts::SilentStatus)
    {
        // The empty dialog name means that the waiting box closes below and no other takes its
        // place.
        reply.dialog = String();
    }
    else
    {
        ChooseErrorBox(reply);
    }
    // Stored and saved before any change of state, so the profile list already finds the new
    // value.
    ProfileConfig::SetRegistered(GetActiveProfile(), accepted ? 1 : 0);
    SaveProfiles();
    if (answered)
    {
        GoTo(StateMenuOptionsProfiles::ClassType());
        return;
    }
    // The waiting box must go before mpDialog is given the next one.
    CloseBox(mpDialog);
    if (reply.dialog.GetLength() > 0)
        mpDialog = OpenBox(reply.dialog);
}

bool StateMenuProfileLogin::OnCommand(Fm3::GuiElement* command)
{
    const String name = command ? command->GetName() : String();
    if (name == String("cancel"))
    {
        // The request is dropped first, so that no answer comes in for a profile about to be
        // removed.
        CancelRequest();
        Game* game = GetGame();
        ProfileConfig* profiles = game ? game->GetProfileConfig() : nullptr;
        // With two profiles the active one goes and the other becomes active. A single profile is
        // kept, and nothing is saved.
        if (profiles && profiles->GetCount() > 1)
        {
            profiles->Remove(profiles->GetActiveProfileName());
            Profile* first = profiles->GetAt(0);
            if (first)
                profiles->SetActiveProfileName(first->GetName());
            profiles->Save();
        }
        GoTo(StateMenuLogin::ClassType());
        return true;
    }
    if (name == String("okay"))
    {
        GoTo(StateMenuOptionsProfiles::ClassType());
        return true;
    }
    if (name == String("retry"))
    {
        // The state is its own neighbour here: Leave clears up the old attempt before Enter opens
        // a new waiting box and sends again.
        Leave(this);
        Enter(this);
        return true;
    }
    return StateMenuMode::OnCommand(command);
}
