#pragma once

#include "game/race/states/StateRaceRacing.h"

// The own run against the opponent's; the keys are polled every frame.
class StateCashRacing : public StateRaceRacing
{
    FM3_DECLARE_TYPE

public:
    // The keys polled into the own skier, then the racing HUD.
    void Update(double frameTime) override;
};
