#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/runtime/app/GhostList.h"
#include "engine/runtime/mode/ModeState.h"

#include <cstdint>

class RaceLiveMode;

// The pause menu of a live run ("race_paused"): "resume" or Escape go on
// racing, "restart" starts over (a new game online once the time is
// short), "replay" and "game" leave the run, which counts as played.
class StateRaceLivePaused : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    StateRaceLivePaused();

    // Opens the menu; coming from the racing state the deadline is taken over.
    void Enter(Fm3::ModeState* previous) override;
    // The focus racer's name and time, and the online time left.
    void Update(double frameTime) override;
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The training ghost rows: the ghost profile's run (the active
    // profile's own when it races its own ghost) and the active profile's,
    // each named by its nickname (else the profile name) with the final
    // time of its kept run for the track and weather; a run that does not
    // decode counts 0, and so does one not finished unless anyStatus.
    static Fm3::Array<Fm3::GhostListEntry> TrainingGhostRows(RaceLiveMode& mode, bool anyStatus);

    // Application seconds at which the online game runs out.
    std::int32_t deadline;
};
