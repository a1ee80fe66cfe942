#pragma once

#include "engine/platform/loading/StateLoadingLegacy.h"

// Loads the menu skier and the avatar textures behind the menu background
// on every activation of the menu, then goes to the main menu.
class StateMenuLoading : public Fm3::StateLoadingLegacy
{
    FM3_DECLARE_TYPE

public:
    // The load levels from the start, with the menu background shown.
    void Enter(Fm3::ModeState* previous) override;
    // The load levels, then the background at the application time.
    void Update(double frameTime) override;
    // The avatar textures.
    void Load1() override;
    // The skier scene, the font textures and the edition's texture
    // replacements.
    void Load2() override;
    // Hides the background and goes to the main menu.
    void Done() override;
};
