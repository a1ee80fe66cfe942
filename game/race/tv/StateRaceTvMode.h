#pragma once

#include "engine/runtime/mode/ModeState.h"

class TvMode;

// The base of the TV mode's own states.
class StateRaceTvMode : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    // Null when the state is not on a TV mode's stack.
    TvMode* GetTvMode() const;
};
