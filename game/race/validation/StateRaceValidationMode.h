#pragma once

#include "engine/runtime/mode/ModeState.h"

class ValidationMode;

// The base of the validation mode's states.
class StateRaceValidationMode : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    // The validation mode the state runs in; null outside one.
    ValidationMode* GetValidationMode() const;
};
