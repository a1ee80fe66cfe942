#pragma once

#include "game/race/states/StateRaceRacing.h"

// The player's run in progress; the keys are polled every frame.
class StateRaceLiveRacing : public StateRaceRacing
{
    FM3_DECLARE_TYPE

public:
    // The keys polled into the own skier, then the racing HUD.
    void Update(double frameTime) override;
};
