/*
 * Shows the list of player profiles and carries out what its buttons ask for. Enter prepares the
 * line with the active profile's name and opens the list; Refresh runs Leave and Enter with the
 * state as its own neighbour, which is how both recognise a mere redisplay. Deleting takes two
 * passes through OnCommand under the same command name, told apart by the dialog the button sits
 * in. Adding and editing are handed to other states by way of GoOnline.
 */
#include "game/app/menu/StateMenuOptionsProfiles.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiButton.h"
#include "engine/gui/widget/GuiText.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/ProfileMenuDialog.h"
#include "game/app/menu/StateMenuEditData.h"
#include "game/app/menu/StateMenuLogin.h"
#include "game/app/menu/StateMenuOptions.h"
#include "game/app/menu/StateMenuOptionsPlayer.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"

FM3_IMPLEMENT_TYPE(StateMenuOptionsProfiles, "StateMenuOptionsProfiles", StateMenuMode)

namespace StateMenuOptionsProfilesLocal
{

// The text of the element in the dialog, a blank and the name.
std::u16string ElementTextAndName(Fm3::GuiSystem* gui, const char* element, const char* dialog,
                                  const std::u16string& name)
{
    // The GUI must not be null; the callers check it first. A text "Active:" and the name "Racer"
    // give "Active: Racer".
    std::u16string text;
    gui->GetElementText(text, Fm3::String(element), Fm3::String(dialog));
    return text + u" " + name;
}

} // namespace StateMenuOptionsProfilesLocal

void StateMenuOptionsProfiles::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    Fm3::GuiSystem* gui = GetGui();
    Game* game = GetGame();
    if (!gui || !game)
        return;
    Profile* active = game->GetActiveProfile();
    // The override is set before the dialog is created, so that the page opens with the name
    // already in its line.
    gui->SetTextOverride(Fm3::String("profilesmenu_active"),
                         StateMenuOptionsProfilesLocal::ElementTextAndName(
                             gui, "active", "profilesmenu", ProfileMenuDialog::GetDisplayName(active)));
    // `previous == this` holds only when Refresh is the caller; the list then reappears in place
    // instead of being linked in like a newly opened page.
    Fm3::GuiDialog* dialog =
        gui->CreateDialog(Fm3::String("profilesmenu"), false, Fm3::String(), previous == this ? 0 : MenuLink);
    mpDialog = dialog;
    if (!dialog)
        return;
    AppConfig* config = game->GetGameConfig();
    // A profile is added and its account edited only with the game server.
    std::vector<OnlineRoad> roads = {{"add", ServerWatch::Server::Game}};
    // The third value is true while the active profile has no nickname, that is, while there is no
    // account to edit. If user data may not be changed, or no configuration exists, the button is
    // hidden and gets no road.
    if (config && config->GetChangeUserData())
        roads.push_back({"edit", ServerWatch::Server::Game, ProfileConfig::GetNickname(active).empty()});
    else
        dialog->SetElementHidden(Fm3::String("edit"), true, Fm3::GuiButton::ClassType());
    ProfileConfig* profiles = game->GetProfileConfig();
    // The last profile has to stay, since the game needs an active one. The deletion in OnCommand
    // tests the same count again.
    if (!profiles || profiles->GetCount() <= 1)
        dialog->DisableButton(Fm3::String("delete"), true);
    ShowOnlineRoads(std::move(roads));
}

void StateMenuOptionsProfiles::Leave(Fm3::ModeState* next)
{
    // Shown again at once, or flipped out.
    CloseBox(mpDialog, next == this ? 0 : 5);
}

void StateMenuOptionsProfiles::Refresh()
{
    // Leave must come first: Enter overwrites mpDialog, and the old list could no longer be closed
    // through it.
    Leave(this);
    Enter(this);
}

bool StateMenuOptionsProfiles::OnCommand(Fm3::GuiElement* command)
{
    const Fm3::String name = command ? command->GetName() : Fm3::String();
    MenuMode* menu = GetMenuMode();
    Game* game = GetGame();
    Fm3::GuiSystem* gui = GetGui();
    // Needed because "delete" is the name of a button both in the list and in its confirmation
    // box.
    Fm3::GuiDialog* from = command ? command->GetDialog() : nullptr;
    if (name == Fm3::String("back"))
    {
        if (menu)
            menu->optionsFlag = true;
        GoTo(StateMenuOptions::ClassType());
        return true;
    }
    if (name == Fm3::String("player"))
    {
        GoTo(StateMenuOptionsPlayer::ClassType());
        return true;
    }
    if (name == Fm3::String("add") || name == Fm3::String("edit"))
    {
        // The update check only: the login state adds the profile.
        GoOnline(name == Fm3::String("add") ? StateMenuLogin::ClassType() : StateMenuEditData::ClassType(),
                 false);
        return true;
    }
    if (name == Fm3::String("delete"))
    {
        ProfileConfig* profiles = game ? game->GetProfileConfig() : nullptr;
        // First pass: the command comes from the list itself, so nothing is deleted yet and only
        // the question is put.
        if (from && from->GetName() == Fm3::String("profilesmenu"))
        {
            // The confirmation.
            if (gui && game)
            {
                // The title has to carry the profile's name before the box is opened.
                gui->SetTextOverride(Fm3::String("profiledelete_title"),
                                     StateMenuOptionsProfilesLocal::ElementTextAndName(
                                         gui, "title", "profiledelete",
                                         ProfileMenuDialog::GetDisplayName(game->GetActiveProfile())));
                OpenBox(Fm3::String("profiledelete"));
            }
            return true;
        }
        // Second pass: the confirmation was answered. The active profile is removed and the first
        // of those left takes its place; of three profiles with the second active, two remain and
        // the one at index 0 becomes active. With a single profile nothing is removed.
        if (profiles && profiles->GetCount() > 1)
        {
            profiles->Remove(profiles->GetActiveProfileName());
            if (Profile* first = profiles->GetAt(0))
                game->SetActiveProfile(first->GetName());
        }
        // Refresh closes only the list in mpDialog, so the confirmation box has to be closed here.
        if (gui && from)
            gui->CloseDialog(from, -1);
        Refresh();
        return true;
    }
    if (name == Fm3::String("page_up") || name == Fm3::String("page_down"))
    {
        // The state keeps no page number of its own; it just shows the list again.
        Refresh();
        return true;
    }
    if (name == Fm3::String("profile_id"))
    {
        // `from` is set only when there is a command, so the command needs no null test of its
        // own. The type check permits the cast to GuiText.
        if (gui && from && command->IsKindOf(Fm3::GuiText::ClassType()))
        {
            const std::u16string text = StateMenuOptionsProfilesLocal::ElementTextAndName(
                gui, "active", "profilesmenu", static_cast<Fm3::GuiText*>(command)->GetText());
            // The list is already open, so the text goes straight into its element instead of into
            // an override.
            from->SetElementText(Fm3::String("active"), text, Fm3::GuiText::ClassType());
        }
        return true;
    }
    if (name == Fm3::String("okay") || name == Fm3::String("cancel"))
    {
        // Closes the dialog that holds the pressed button, whichever it is; the list behind a box
        // stays open.
        if (gui && from)
            gui->CloseDialog(from, -1);
        return true;
    }
    return ModeState::OnCommand(command);
}
