#pragma once

#include "game/app/menu/StateMenuMode.h"

// The play menu: training, qualifying or tournament ("challenge"). An
// edition without online modes offers training only.
class StateMenuPlay : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    void Enter(Fm3::ModeState* previous) override;
    // Every command, handled or not, goes on to the mode afterwards.
    bool OnCommand(Fm3::GuiElement* command) override;
};
