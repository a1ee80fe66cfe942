#pragma once

#include "engine/runtime/mode/ModeState.h"

// The base of the cash mode's own states.
class CashModeState : public Fm3::ModeState
{
    FM3_DECLARE_TYPE
};
