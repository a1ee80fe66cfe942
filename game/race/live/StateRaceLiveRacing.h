#pragma once

#include "game/race/states/StateRaceRacing.h"

#include <cstdint>

class RaceData;
class RaceLiveMode;

// The player's run in progress: the keys are polled into the own skier, an
// online run shows its remaining time and is disqualified when it runs
// out; the own skier's stop leads to the disqualification, the sending of
// the run or the training result, Escape to the pause menu.
class StateRaceLiveRacing : public StateRaceRacing
{
    FM3_DECLARE_TYPE

public:
    StateRaceLiveRacing();

    // Coming from the countdown the deadline is taken over; the comparison
    // racer is racer 1; the step-time histories start afresh on every entry.
    void Enter(Fm3::ModeState* previous) override;
    // The cursor is shown again and the race ads' values handed on.
    void Leave(Fm3::ModeState* next) override;
    // The racing HUD, the online time (shown below 120 s, a time-out at
    // less than 0), the radar and the keys.
    void Update(double frameTime) override;
    void OnEvent(Fm3::Event* event) override;

    // Whole seconds from the application time to the deadline.
    static std::int32_t SecondsLeft(std::int32_t deadline);
    // The "onlinetime" element's "time": the time-out text of the dialog
    // "online" below timedOutBelow seconds, else the seconds left.
    static void ShowOnlineTime(RaceLiveMode& mode, std::int32_t secondsLeft, std::int32_t timedOutBelow);
    // The run is disqualified for running out of online time.
    static void TimeOut(RaceLiveMode& mode);
    // The time of the ghost line after the own run stopped: the finish gap
    // of every screen (RaceMode::FinishGap), the own time at the last
    // checkpoint passed less the ghost's there, and ahead of a ghost that
    // never got there.
    static std::int32_t FinishDifference(std::int32_t ownTime, std::int32_t ghostTime,
                                         std::int32_t ghostFinal);

    // Application seconds at which the online game runs out.
    std::int32_t deadline;

private:
    void OnOwnStop(RaceLiveMode& mode, Fm3::Avatar& racer, RaceData& record);
    // Whether a finished run is a new best: online below the own row's
    // time, in training at most the kept run's (or without a kept run).
    bool IsNewBest(RaceLiveMode& mode, int finalTime) const;
};
