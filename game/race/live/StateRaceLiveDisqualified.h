#pragma once

#include "engine/runtime/mode/ModeState.h"

// A disqualified run.
class StateRaceLiveDisqualified : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};
