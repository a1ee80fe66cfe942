/*
 * Leads from the options menu to its pages and back to the main menu. OnCommand first translates
 * the command's name into a page type and then changes the state, with "back" handled apart
 * because it also saves the profiles. Changes that a page has made to the profile in memory are
 * thus written on the way out.
 */
#include "game/app/menu/StateMenuOptions.h"

#include "engine/gui/system/GuiSystem.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/app/menu/StateMenuOptionsControl.h"
#include "game/app/menu/StateMenuOptionsPlayer.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"
#include "game/app/menu/StateMenuOptionsSound.h"

FM3_IMPLEMENT_TYPE(StateMenuOptions, "StateMenuOptions", StateMenuMode)

void StateMenuOptions::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    if (MenuMode* menu = GetMenuMode())
    {
        menu->CloseTopBanners();
        menu->CloseSkierBanner();
        menu->OpenTopBanners();
        menu->OpenSkierBanner();
    }
    if (Fm3::GuiSystem* gui = GetGui())
        gui->SetAlias(Fm3::String("optionsmenu_player"), Fm3::String("optionssound_avatar"));
    OpenPage("optionsmenu");
}

bool StateMenuOptions::OnCommand(Fm3::GuiElement* command)
{
    const Fm3::String name = command ? command->GetName() : Fm3::String();
    // Stays null for "back" and for unknown names, so that neither closes the banners or changes
    // to a page.
    const Fm3::Rtti* page = nullptr;
    if (name == Fm3::String("profiles"))
        page = &StateMenuOptionsProfiles::ClassType();
    else if (name == Fm3::String("player"))
        page = &StateMenuOptionsPlayer::ClassType();
    else if (name == Fm3::String("sound"))
        page = &StateMenuOptionsSound::ClassType();
    else if (name == Fm3::String("control"))
        page = &StateMenuOptionsControl::ClassType();

    if (name == Fm3::String("back"))
    {
        // Saved before the change of state; the result is not looked at, so a failed save does not
        // hold the player here.
        SaveProfiles();
        GoTo(StateMenuMain::ClassType());
    }
    else if (page)
    {
        if (MenuMode* menu = GetMenuMode())
            menu->CloseTopBanners();
        GoTo(*page);
    }
    return ModeState::OnCommand(command);
}
