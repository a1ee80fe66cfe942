/*
 * Loads what the menu needs while the menu background is animated, then switches to the main menu.
 * The base loading state handles entry and updates first; Load1 and Load2 hold the loading work
 * and Done the switch. The background and the game are looked up anew in each step, and a step
 * without them skips its part.
 */
#include "game/app/menu/StateMenuLoading.h"

#include "engine/gui/system/GuiSystem.h"
#include "engine/platform/picture/LoadingScreen.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/mode/Mode.h"
#include "engine/runtime/system/System.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuMode.h"
#include "game/app/menu/StateMenuMain.h"

FM3_IMPLEMENT_TYPE(StateMenuLoading, "StateMenuLoading", Fm3::StateLoadingLegacy)

namespace MenuLoadingParts
{

// The edition's menu background.
Fm3::LoadingScreen* MenuBackground()
{
    Game* game = MenuMode::GetGame();
    return game ? game->GetLoadingScreen(Fm3::String()) : nullptr;
}

// The texture rules without a weather: no weather id begins with "-".
constexpr int NoWeather = -1;

} // namespace MenuLoadingParts

using namespace MenuLoadingParts;

void StateMenuLoading::Enter(Fm3::ModeState* previous)
{
    StateLoadingLegacy::Enter(previous);
    // Shown only after the base class has entered its own state.
    if (Fm3::LoadingScreen* background = MenuBackground())
        background->SetAnimationVisible(true);
}

void StateMenuLoading::Update(double frameTime)
{
    StateLoadingLegacy::Update(frameTime);
    Fm3::LoadingScreen* background = MenuBackground();
    Game* game = MenuMode::GetGame();
    // The animation takes the game's absolute time, not the frame time the base class gets.
    if (background && game)
        background->Update(game->GetTime());
}

void StateMenuLoading::Load1()
{
    if (Game* game = MenuMode::GetGame())
        game->LoadAvatarTextures(*this);
}

void StateMenuLoading::Load2()
{
    Game* game = MenuMode::GetGame();
    if (!game)
        return;
    game->LoadSkierScene(*this);
    // The fonts do not depend on the skier scene; without a GuiSystem only this step is left out.
    if (auto* gui = dynamic_cast<Fm3::GuiSystem*>(Fm3::System::CurrentGuiSystem()))
        gui->PrepareFontTextures();
    // Replacements come after the avatar textures and the scene have been requested. Without
    // options the edition is passed as an empty string.
    Fm3::ParameterList* options = game->GetParameters();
    game->ApplyTextureReplacements(NoWeather, options ? options->GetValue(Fm3::String("edition")) : Fm3::String(),
                                   Fm3::String());
}

void StateMenuLoading::Done()
{
    if (Fm3::LoadingScreen* background = MenuBackground())
        background->HideHint();
    // This state derives from the loading state rather than StateMenuMode, so the change goes
    // through the mode itself.
    if (Fm3::Mode* mode = GetMode())
        mode->SetState(&StateMenuMain::ClassType());
}
