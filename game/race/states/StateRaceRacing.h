#pragma once

#include "game/race/states/StateRaceWatcher.h"

#include <cstdint>
#include <string>

namespace Fm3
{
class GuiElement;
}
class RaceMode;

// The run in progress: the racing HUD and the jump HUD. Entered from a
// countdown it starts the checkpoint bookkeeping afresh; entered from a
// pause it keeps it.
class StateRaceRacing : public StateRaceWatcher
{
    FM3_DECLARE_TYPE

public:
    StateRaceRacing();

    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
    // The racing HUD of the focus racer, then the jump HUD.
    void Update(double frameTime) override;

    // The checkpoint layout opens when the next checkpoint is less than this
    // many metres ahead and lasts this many ms; the start layout this many.
    static constexpr int CheckpointAhead = 100;
    static constexpr int CheckpointShowTime = 5000;
    static constexpr int StartShowTime = 3000;

    std::uint8_t positionShown;
    // Race ms when the checkpoint layout was shown.
    int checkpointTime;
    // The last checkpoint passed; -1 before the first.
    int lastCheckpoint;
    // The ghost shown beside the player; set by the derived states.
    Fm3::Avatar* mpComparison;
    // The developer element "trackpos".
    Fm3::GuiElement* mpTrackPos;

private:
    // The texts written every frame, their room reused.
    std::u16string timeText;
    std::u16string nameText;

    void UpdateRacingHud(RaceMode& mode, Fm3::Avatar& racer, double frameTime);
};
