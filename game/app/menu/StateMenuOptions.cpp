#include "game/app/menu/StateMenuOptions.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/system/System.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuMain.h"
#include "game/app/menu/StateMenuOptionsControl.h"
#include "game/app/menu/StateMenuOptionsPlayer.h"
#include "game/app/menu/StateMenuOptionsProfiles.h"
#include "game/app/menu/StateMenuOptionsSound.h"
#include "game/settings/profile/ProfileStore.h"

FM3_IMPLEMENT_TYPE(StateMenuOptions, "StateMenuOptions", StateMenuMode)

void StateMenuOptions::Enter(Fm3::ModeState* previous)
{
    ModeState::Enter(previous);
    if (MenuMode* menu = MenuMode::Get())
    {
        menu->CloseTopBanners();
        menu->CloseSkierBanner();
        menu->OpenTopBanners();
        menu->OpenSkierBanner();
    }
    auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
    if (!gui)
        return;
    gui->SetAlias(Fm3::String("optionsmenu_player"), Fm3::String("optionssound_avatar"));
    mpDialog = gui->CreateDialog(Fm3::String("optionsmenu"), false, Fm3::String(), 4);
}

bool StateMenuOptions::OnCommand(Fm3::GuiElement* command)
{
    const Fm3::String name = command ? command->GetName() : Fm3::String();
    Fm3::Mode* mode = GetMode();
    MenuMode* menu = MenuMode::Get();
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
        Game* game = MenuMode::GetGame();
        if (game && game->GetProfiles())
            game->GetProfiles()->Save();
        if (mode)
            mode->SetState(&StateMenuMain::ClassType());
    }
    else if (page)
    {
        if (menu)
            menu->CloseTopBanners();
        if (mode)
            mode->SetState(page);
    }
    return ModeState::OnCommand(command);
}
