#pragma once

#include "engine/runtime/mode/ModeState.h"

// The pause menu of a live run.
class StateRaceLivePaused : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};
