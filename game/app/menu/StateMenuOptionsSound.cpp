#include "game/app/menu/StateMenuOptionsSound.h"

#include "engine/gui/element/GuiElement.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/system/System.h"
#include "engine/services/sound/Channel2d.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuOptions.h"
#include "game/settings/profile/ProfileConfig.h"

FM3_IMPLEMENT_TYPE(StateMenuOptionsSound, "StateMenuOptionsSound", StateMenuMode)

void StateMenuOptionsSound::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    if (auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem()))
        mpDialog = gui->CreateDialog(Fm3::String("optionssound"), false, Fm3::String(), 4);
}

bool StateMenuOptionsSound::OnCommand(Fm3::GuiElement* command)
{
    const Fm3::String name = command ? command->GetName() : Fm3::String();
    if (name == Fm3::String("back"))
    {
        if (MenuMode* menu = MenuMode::Get())
            menu->optionsFlag = true;
        if (Fm3::Mode* mode = GetMode())
            mode->SetState(&StateMenuOptions::ClassType());
    }
    else if (name == Fm3::String("music") || name == Fm3::String("reset"))
    {
        Game* game = MenuMode::GetGame();
        if (Fm3::Channel2d* music = game ? game->GetMenuMusic() : nullptr)
            music->SlideVolume(0.5 * ProfileConfig::GetMusicVolume(game->GetActiveProfile()), 0.0);
    }
    return ModeState::OnCommand(command);
}
