#include "game/app/menu/StateMenuMode.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/system/System.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/settings/profile/ProfileConfig.h"

FM3_IMPLEMENT_TYPE(StateMenuMode, "StateMenuMode", Fm3::ModeState)

Fm3::GuiSystem* StateMenuMode::Gui()
{
    return dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem());
}

Profile* StateMenuMode::ActiveProfile()
{
    Game* game = MenuMode::GetGame();
    return game ? game->GetActiveProfile() : nullptr;
}

bool StateMenuMode::IsUpdateRequired()
{
    if (Fm3::System::IsDeveloperMode() || Fm3::System::IsTvMode())
        return false;
    Game* game = MenuMode::GetGame();
    Fm3::String hash;
    return !game || game->GetVersionHash(hash).GetLength() == 0;
}

bool StateMenuMode::IsLoggedIn()
{
    Profile* profile = ActiveProfile();
    return profile && ProfileConfig::GetRegistered(profile) != 0;
}

MenuMode* StateMenuMode::Menu() const
{
    return dynamic_cast<MenuMode*>(GetMode());
}

Fm3::GuiDialog* StateMenuMode::Dialog() const
{
    return dynamic_cast<Fm3::GuiDialog*>(mpDialog);
}

void StateMenuMode::ChangeState(const Fm3::Rtti& type)
{
    if (Fm3::Mode* mode = GetMode())
        mode->SetState(&type);
}

Fm3::GuiDialog* StateMenuMode::OpenPage(const char* name)
{
    Fm3::GuiSystem* gui = Gui();
    Fm3::GuiDialog* dialog = gui ? gui->CreateDialog(Fm3::String(name), false, Fm3::String(), 4) : nullptr;
    mpDialog = dialog;
    return dialog;
}
