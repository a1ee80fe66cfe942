#pragma once

#include "game/race/states/StateRaceStarting.h"

#include <cstdint>

class CashMode;

// After a confirmed game: the own skier and the opponent's run stand at the
// start, the online time counts down (at most 240 s), and the run starts
// when the accelerate key goes down; there is no countdown. The time
// running out ends the race unstarted. A lost connection hands over to the
// bad-connection state and back without redoing the entry.
class StateCashStarting : public StateRaceStarting
{
    FM3_DECLARE_TYPE

public:
    StateCashStarting();

    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
    // The online time and its end; the accelerate key starts the run.
    void Update(double frameTime) override;
    // Escape pauses; developer digits choose the HUD layout; a lost
    // connection; pushed messages are swallowed.
    void OnEvent(Fm3::Event* event) override;

    // The race clock at entry.
    double startClock;
    std::int32_t accelerateKey;

private:
    CashMode* Cash() const;
};
