#pragma once

#include "game/race/states/StateRaceRacing.h"

#include <cstdint>

class CashMode;
class RaceData;

// The own run against the opponent's: the racing HUD, the online time and
// the radar, the keys polled into the own skier every frame. A stopped run
// adds a play-statistics record; a finished one shows both times and goes
// on to sending the result, another stays here until the player gives up or
// the time runs out. A lost connection hands over to the bad-connection
// state and back without redoing the entry or the leaving; only the cursor
// shows while the box is up and hides again when the race goes on.
class StateCashRacing : public StateRaceRacing
{
    FM3_DECLARE_TYPE

public:
    StateCashRacing();

    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
    void Update(double frameTime) override;
    void OnEvent(Fm3::Event* event) override;

    // Taken from the mode on entry.
    Fm3::Avatar* mpOpponent;
    // The own run's time at its last checkpoint (ms).
    std::int32_t ownCheckpointTime;

private:
    CashMode* Cash() const;
    void OnOwnStop(CashMode& mode, Fm3::Avatar& own, const RaceData& run);
};
