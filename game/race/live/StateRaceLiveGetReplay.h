#pragma once

#include "engine/runtime/mode/ModeState.h"

// Fetches a ghost from the game server for a replay.
class StateRaceLiveGetReplay : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};
