#pragma once

#include "engine/runtime/mode/ModeState.h"

// Announces an online run to the game server and takes its credit, time and ghost.
class StateRaceLiveNewGame : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};
