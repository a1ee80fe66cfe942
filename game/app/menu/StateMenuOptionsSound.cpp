/*
 * Lets the menu music follow the volume settings while their page is open, and leads back to the
 * options menu.
 */
#include "game/app/menu/StateMenuOptionsSound.h"

#include "engine/gui/element/GuiElement.h"
#include "engine/services/sound/Channel2d.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuOptions.h"
#include "game/settings/profile/ProfileConfig.h"

FM3_IMPLEMENT_TYPE(StateMenuOptionsSound, "StateMenuOptionsSound", StateMenuMode)

void StateMenuOptionsSound::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    OpenPage("optionssound");
}

bool StateMenuOptionsSound::OnCommand(Fm3::GuiElement* command)
{
    const Fm3::String name = command ? command->GetName() : Fm3::String();
    if (name == Fm3::String("back"))
    {
        if (MenuMode* menu = GetMenuMode())
            menu->optionsFlag = true;
        GoTo(StateMenuOptions::ClassType());
    }
    else if (name == Fm3::String("music") || name == Fm3::String("reset"))
    {
        Game* game = GetGame();
        // A music volume of 0.8 in the profile plays the menu music at 0.4. Without a game or menu
        // music there is nothing to adjust.
        if (Fm3::Channel2d* music = game ? game->GetMenuMusic() : nullptr)
            music->SlideVolume(0.5 * ProfileConfig::GetMusicVolume(game->GetActiveProfile()), 0.0);
    }
    // The result is the base's alone, even for the commands dealt with above.
    return ModeState::OnCommand(command);
}
