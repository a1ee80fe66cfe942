/*
 * Finds the validation mode by dynamic_cast, so another mode or none gives null.
 */
#include "game/race/validation/StateRaceValidationMode.h"

#include "game/race/validation/ValidationMode.h"

FM3_IMPLEMENT_TYPE(StateRaceValidationMode, "StateRaceValidationMode", Fm3::ModeState)

ValidationMode* StateRaceValidationMode::GetValidationMode() const
{
    return dynamic_cast<ValidationMode*>(GetMode());
}
