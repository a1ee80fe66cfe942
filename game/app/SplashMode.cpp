/*
 * Shows numbered pictures through three states that drive this mode. Activate enters the init
 * state, which passes on to loading; loading calls LoadNextPicture and goes on to fading, and
 * fading returns to loading. When no further picture is found, loading calls ShowMenu, as a key
 * event does at any point. The mode holds the picture and the count, while the states hold the
 * timing.
 */
#include "game/app/SplashMode.h"

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/platform/picture/PictureLayer.h"
#include "engine/runtime/app/ParameterList.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/system/System.h"
#include "engine/runtime/system/TaskManager.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/TextureManager.h"
#include "engine/services/image/SlicedFileImageDefinition.h"
#include "game/app/Game.h"
#include "game/app/StateSplashModeFading.h"
#include "game/app/StateSplashModeInit.h"
#include "game/app/StateSplashModeLoading.h"
#include "game/settings/config/AppConfig.h"
#include "game/settings/config/ReplacementRule.h"

#include <cstdio>

namespace SplashModeParts
{

// The side of the full-screen picture's slices.
constexpr int SliceSize = 256;
// No weather: the rules of a weather group (its decimal digits) never
// begin this one.
constexpr int NoWeather = -1;

// Null when there is no system or when its application is not a Game, so callers have to check.
Game* CurrentGame()
{
    Fm3::System* system = Fm3::System::Current();
    return system ? dynamic_cast<Game*>(system->GetApplication()) : nullptr;
}

} // namespace SplashModeParts

SplashMode::SplashMode()
{
    // SetState names a state by its type, so each state the splash switches to has to be
    // registered here.
    RegisterState(new StateSplashModeInit);
    RegisterState(new StateSplashModeLoading);
    RegisterState(new StateSplashModeFading);
}

SplashMode::~SplashMode() = default;

void SplashMode::Draw()
{
    if (mpPicture)
        mpPicture->Draw();
}

void SplashMode::OnEvent(Fm3::Event* event)
{
    if (event && event->IsKindOf(Fm3::KeyEvent::ClassType()))
        ShowMenu();
}

void SplashMode::Activate()
{
    // The init state loads nothing by itself; the count is back at 0 before a later update asks
    // for the first picture.
    SetState(&StateSplashModeInit::ClassType());
    mPictureCount = 0;
}

void SplashMode::Deactivate()
{
    Mode::Deactivate();
    mpPicture.reset();
}

bool SplashMode::LoadNextPicture()
{
    // The old picture goes first, so a failed load leaves none to draw.
    mpPicture.reset();

    Game* game = SplashModeParts::CurrentGame();
    AppConfig* config = game ? game->GetGameConfig() : nullptr;
    if (!config)
        return false;
    char number[16];
    // The count is of pictures already loaded, so a count of 0 asks for "splash1".
    std::snprintf(number, sizeof number, "%d", static_cast<int>(mPictureCount) + 1);
    const Fm3::String name = Fm3::String("splash") + Fm3::String(number);
    const Fm3::String edition = game->GetParameters()->GetValue(Fm3::String("edition"));
    const Fm3::Array<ReplacementRule> rules =
        config->GetTextureReplacements(edition, Fm3::String(), SplashModeParts::NoWeather);
    const ReplacementRule* found = nullptr;
    for (int i = 0; i < rules.GetQuantity(); ++i)
    {
        // The search runs on after a match, so the last rule with this name wins. The pointer
        // refers into the local array, which must stay alive until the source has been built.
        if (rules[i].id == name)
            found = &rules[i];
    }
    if (!found)
        return false;

    // No null check is needed, since the game was reached through this same system.
    Fm3::System* system = Fm3::System::Current();
    const int width = system->GetWidth();
    const int height = system->GetHeight();
    Fm3::Pointer<Fm3::SlicedFileImageDefinition> source(
        new Fm3::SlicedFileImageDefinition(found->first, Fm3::String(), width, height));
    mpPicture = std::make_unique<Fm3::PictureLayer>(source.Get(), 0, 0, width, height, width, height,
                                                    SplashModeParts::SliceSize);
    Fm3::Renderer* renderer = system->GetRenderer();
    mpPicture->Prepare(renderer);
    // Starts invisible, so a draw before the fade's first update does not flash the full picture.
    mpPicture->SetAlpha(0.0f);
    if (renderer && renderer->GetTextureManager())
        renderer->GetTextureManager()->LoadTexture();
    // Waits for the pending tasks before returning, so that loading time falls here and not into
    // the fade.
    if (system->GetTaskManager())
        system->GetTaskManager()->WaitUntilIdle();
    // Counted only on success: after a miss the same number would be asked for again.
    ++mPictureCount;
    return true;
}

void SplashMode::ShowMenu()
{
    Game* game = SplashModeParts::CurrentGame();
    if (game)
        game->SetMode(game->GetMenuMode());
}
