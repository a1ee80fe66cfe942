#pragma once

#include "game/race/states/StateRaceStarting.h"

#include <cstdint>

class PlayerData;
class Profile;
class RaceLiveMode;

// The countdown before a live run: the player's skier and the ghosts are
// placed, the name lines show the two ghost rows, the start beep plays, and
// the run starts when the accelerate key goes down. An online run may time
// out here already.
class StateRaceLiveStarting : public StateRaceStarting
{
    FM3_DECLARE_TYPE

public:
    StateRaceLiveStarting();

    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
    // The online time and its time-out; the accelerate key starts the run.
    void Update(double frameTime) override;
    // Escape back to the start menu; developer digits choose the HUD layout.
    void OnEvent(Fm3::Event* event) override;

    // The player of a new run as the active profile describes him, with the
    // edition's flag; the styles held to the edition's counts, the ski
    // values balanced.
    static PlayerData* CreatePlayerData(Profile* profile);
    // Application seconds as a whole number held inside the int32 range (a
    // deadline may be the most negative double).
    static std::int32_t WholeSeconds(double seconds);
    // The countdown's deadline: the online deadline, at most the given
    // application time plus the restart margin, in whole seconds.
    static std::int32_t CappedDeadline(double onlineDeadline, double now);

    // The race clock at entry.
    double startTime;
    // Application seconds at which the online game runs out, at most 660 s
    // after the entry.
    std::int32_t deadline;
    std::int32_t accelerateKey;
};
