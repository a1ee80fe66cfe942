#pragma once

#include "engine/runtime/mode/ModeState.h"

// The result of a run.
class StateRaceLiveFinished : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};
