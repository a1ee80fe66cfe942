#pragma once

#include "engine/runtime/mode/ModeState.h"

// A disqualified run ("race_disqualified" at the top): the skier stays
// under the player's control for 3 s of race clock, then the race pauses;
// "replay", "restart" and "game" go on from there.
class StateRaceLiveDisqualified : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    StateRaceLiveDisqualified();

    void Enter(Fm3::ModeState* previous) override;
    // Closes the dialog; a race still running is paused.
    void Leave(Fm3::ModeState* next) override;
    void Update(double frameTime) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // How long the race runs on, in seconds of race clock.
    static constexpr double RunOnTime = 3.0;

    // The race clock at which the race pauses.
    double endTime;
};
