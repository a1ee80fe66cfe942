#pragma once

#include "engine/runtime/mode/ModeState.h"

// Sends a finished online run to the game server.
class StateRaceLiveSendGame : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};
