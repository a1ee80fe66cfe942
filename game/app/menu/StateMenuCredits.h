#pragma once

#include "game/app/menu/StateMenuMode.h"

// The credits scroll up once; their end, "back" or any key back to the
// main menu.
class StateMenuCredits : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    // Opens the credits scrolling up, centred at the top.
    void Enter(Fm3::ModeState* previous) override;
    // Back to the main menu once the scroll has ended.
    void Update(double frameTime) override;
    // A key released (any device but the mouse) ends the credits.
    void OnEvent(Fm3::Event* event) override;
    // Every command, handled or not, goes on to the mode afterwards.
    bool OnCommand(Fm3::GuiElement* command) override;
};
