/*
 * Carries out the friend action that the start menu left in its static friendAction and
 * friendEntry: a player look-up, an add or a removal. Enter turns it into one request, HandleReply
 * passes the answer to Accept, and Accept reads the same statics again to know what was asked.
 * They must therefore not change between a request and its answer. A look-up fills a dialog of
 * buttons; pressing one rewrites the statics to an add and sends a second request without leaving
 * the state.
 */
#include "game/race/live/StateRaceLiveFriend.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiElement.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/network/server/NetworkCommand.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/network/server/ServerCommands.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/system/System.h"
#include "game/race/live/RaceLiveMode.h"
#include "game/race/live/StateRaceLiveStartMenu.h"

#include <cstdlib>
#include <memory>
#include <string>

using Fm3::String;

FM3_IMPLEMENT_TYPE(StateRaceLiveFriend, "StateRaceLiveFriend", Fm3::ModeState)

namespace LiveFriendParts
{

// Null when the current GUI system is missing or of another type, so callers test the result
// before use.
Fm3::GuiSystem* Gui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

// The start menu registered with the mode, which keeps the friends list.
StateRaceLiveStartMenu* StartMenu(RaceLiveMode& mode)
{
    // States are registered under their class name. Find gives a pointer to the registry's entry,
    // so both the entry and the cast of what it holds can come out null.
    Fm3::Pointer<Fm3::ModeState>* found =
        mode.GetStack()->GetRegistry().Find(String(StateRaceLiveStartMenu::ClassType().GetName()));
    return found ? dynamic_cast<StateRaceLiveStartMenu*>(found->Get()) : nullptr;
}

// The digit of "name0" to "name8"; -1 for any other name.
int NameDigit(const String& name)
{
    const std::string text = name.GetText();
    // The length test comes first, so text[4] exists when it is read: "name3" gives 3, while
    // "name12" has six characters and gives -1.
    if (text.size() != 5 || text.compare(0, 4, "name") != 0 || text[4] < '0' || text[4] > '8')
        return -1;
    return text[4] - '0';
}

} // namespace LiveFriendParts

namespace F = LiveFriendParts;

void StateRaceLiveFriend::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    if (!mode)
        return;
    const Fm3::GhostListEntry& entry = StateRaceLiveStartMenu::friendEntry;
    // The action is read afresh on each entry, so "retry" repeats whatever friendAction says at
    // that moment, not necessarily the request that first opened the state.
    switch (StateRaceLiveStartMenu::friendAction)
    {
        case StateRaceLiveStartMenu::FriendLookUp:
        {
            auto request = std::make_shared<Fm3::NetworkRequest>();
            Fm3::NetworkCommand command;
            // A tournament is identified by its id alone, any other race by track and weather.
            if (mode->raceType == RaceLiveMode::Tournament)
                Fm3::BuildQueryPlayersCommandForTournament(command, entry.name, mode->tournamentId);
            else
                Fm3::BuildQueryPlayersCommand(command, entry.name, mode->trackId, mode->weather);
            request->AddCommand(command);
            // A false result means that no answer will come, so OnEvent would have nothing to
            // handle; the error box is opened here instead.
            if (!mode->SendRequest(this, std::move(request), String("message_getfriends"), true))
            {
                if (Fm3::GuiSystem* gui = F::Gui())
                    gui->SetAlias(String("networkbox_message"), String("message_network_error"));
                mode->ShowReplyBox(this, String("networkbox"));
            }
            break;
        }
        case StateRaceLiveStartMenu::FriendRemove:
            SendSetFriend(*mode, 0);
            break;
        // Every action other than a look-up or a removal is sent as an add.
        default:
            SendSetFriend(*mode, 1);
            break;
    }
}

// Used by Enter and by a press on a found player. The name comes from the static friendEntry, not
// from a parameter, so the entry must be filled before the call.
void StateRaceLiveFriend::SendSetFriend(RaceLiveMode& mode, int active)
{
    auto request = std::make_shared<Fm3::NetworkRequest>();
    Fm3::NetworkCommand command(String("setfriend"));
    command.AddParameter(String("nick"), StateRaceLiveStartMenu::friendEntry.name);
    command.AddParameterInt(String("active"), active);
    request->AddCommand(command);
    if (!mode.SendRequest(this, std::move(request), String("message_getfriends"), true))
    {
        if (Fm3::GuiSystem* gui = F::Gui())
            gui->SetAlias(String("networkbox_message"), String("message_network_error"));
        mode.ShowReplyBox(this, String("networkbox"));
    }
}

void StateRaceLiveFriend::OnEvent(Fm3::Event* event)
{
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    if (mode &&
        mode->HandleReply(this, event,
                          [this, mode](Fm3::NetworkRequest& request) { return Accept(*mode, request); }))
        return;
    ModeState::OnEvent(event);
}

// Treats the answer according to friendAction. Add and removal bring the start menu's list in line
// and return there; a look-up stays in this state and shows its dialog.
bool StateRaceLiveFriend::Accept(RaceLiveMode& mode, Fm3::NetworkRequest& request)
{
    // May be null; the list update is then skipped, but the return to the start menu still
    // happens.
    StateRaceLiveStartMenu* menu = F::StartMenu(mode);
    const Fm3::GhostListEntry& entry = StateRaceLiveStartMenu::friendEntry;
    switch (StateRaceLiveStartMenu::friendAction)
    {
        case StateRaceLiveStartMenu::FriendAdd:
        {
            if (menu)
            {
                bool listed = false;
                for (int i = 0; i < menu->friends.GetQuantity(); ++i)
                    listed = listed || menu->friends[i].name == entry.name;
                // A look-up can find somebody who is already a friend; the name test keeps that
                // player from being listed twice.
                if (!listed)
                    menu->friends.Append(entry);
            }
            mode.SetState(&StateRaceLiveStartMenu::ClassType());
            return true;
        }
        case StateRaceLiveStartMenu::FriendRemove:
            if (menu)
            {
                // Runs from the end because Remove shortens the array: after removing index 2 of
                // 5, the entries that followed it have already been checked, so none is skipped.
                for (int i = menu->friends.GetQuantity() - 1; i >= 0; --i)
                {
                    if (menu->friends[i].name == entry.name)
                        menu->friends.Remove(i);
                }
            }
            mode.SetState(&StateRaceLiveStartMenu::ClassType());
            return true;
        default:
            break;
    }
    Fm3::Array<Fm3::GhostListEntry> ranked;
    Fm3::Array<Fm3::GhostListEntry> found;
    // The response holds two lists, and only the second one, the players found, is shown.
    Fm3::ParseTwoListResponse(request.FindCommand(String("queryplayers")), ranked, found);
    Fm3::GuiSystem* gui = F::Gui();
    if (!gui)
        return true;
    // A dialog this state already has open is closed first, since mpDialog is about to point to
    // the new one.
    if (mpDialog)
        gui->CloseDialog(mpDialog, -1);
    auto* dialog = gui->CreateDialog(String("friend_add_list"), true, String(), 4);
    mpDialog = dialog;
    if (!dialog)
        return true;
    for (int i = 0; i < FoundButtons; ++i)
    {
        auto* button = dynamic_cast<Fm3::GuiButton*>(
            dialog->FindElement(String(("name" + std::to_string(i)).c_str()), Fm3::GuiButton::ClassType()));
        // The dialog may have fewer buttons than FoundButtons; the first missing name ends the
        // filling.
        if (!button)
            break;
        // With three players found, "name0" to "name2" are filled and shown and the remaining
        // buttons are hidden, which also makes OnCommand ignore them.
        if (i < found.GetQuantity())
        {
            button->SetText(found[i].name, false);
            // The label carries the entry's number as text, so that OnCommand can rebuild the
            // entry from the button alone: 61234 is stored as "61234" and read back with atoi.
            button->SetLabel(String(std::to_string(found[i].second).c_str()));
            button->SetVisible(true);
        }
        else
            button->SetVisible(false);
    }
    return true;
}

bool StateRaceLiveFriend::OnCommand(Fm3::GuiElement* command)
{
    auto* mode = dynamic_cast<RaceLiveMode*>(GetMode());
    const String name = command ? command->GetName() : String();
    if (!mode)
        return ModeState::OnCommand(command);
    if (name == String("cancel"))
    {
        mode->SetState(&StateRaceLiveStartMenu::ClassType());
        return true;
    }
    if (name == String("retry"))
    {
        mode->SetState(&StateRaceLiveFriend::ClassType());
        return true;
    }
    const int digit = F::NameDigit(name);
    // The digit only tells that a list button was pressed; the player is taken from the button's
    // own text and label, because the list of found players is not kept after Accept.
    if (digit >= 0)
    {
        auto* button = dynamic_cast<Fm3::GuiButton*>(command);
        // A button without a player found names nobody.
        if (!button || !button->IsVisible() || button->GetText().empty())
            return true;
        if (Fm3::GuiSystem* gui = F::Gui())
        {
            if (mpDialog)
                gui->CloseDialog(mpDialog, -1);
        }
        // Cleared so that a later Accept does not close the same dialog again.
        mpDialog = nullptr;
        // Switching to an add before sending makes Accept take the add branch for the coming
        // answer, and makes "retry" repeat the add instead of the look-up.
        StateRaceLiveStartMenu::friendAction = StateRaceLiveStartMenu::FriendAdd;
        // Starting from a fresh entry keeps values of the earlier one out of the friend that
        // Accept appends.
        StateRaceLiveStartMenu::friendEntry = Fm3::GhostListEntry();
        StateRaceLiveStartMenu::friendEntry.name = button->GetText();
        StateRaceLiveStartMenu::friendEntry.second = std::atoi(button->GetLabel().GetText());
        SendSetFriend(*mode, 1);
        return true;
    }
    return ModeState::OnCommand(command);
}
