#pragma once

#include "game/race/states/StateRaceReplay.h"

// The TV mode's replay: the shared replay with the racers' radar markers
// following them, and when the followed run has ended the mode goes on
// with its next job (the menu after the last).
class StateRaceTvReplay : public StateRaceReplay
{
    FM3_DECLARE_TYPE

public:
    void Update(double frameTime) override;
    void OnEvent(Fm3::Event* event) override;
};
