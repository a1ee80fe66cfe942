#pragma once

#include "game/app/menu/StateMenuMode.h"

// The options menu: the way to the profile list, the skier's appearance, the
// sound volumes and the key bindings. Every command it sees goes on to the
// mode's command handler as well.
class StateMenuOptions : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    // Opens the menu background's banners afresh and the menu.
    void Enter(Fm3::ModeState* previous) override;
    // "back" saves the profiles and returns to the main menu; the pages
    // close the top and bottom banners.
    bool OnCommand(Fm3::GuiElement* command) override;
};
