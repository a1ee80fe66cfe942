#pragma once

#include "engine/runtime/mode/ModeState.h"

// The common type of the menu states.
class StateMenuMode : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};
