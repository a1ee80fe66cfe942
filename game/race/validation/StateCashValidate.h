#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "game/race/validation/StateCashValidationMode.h"

#include <cstdint>

class RaceData;

// One cash run to validate: checked against the game it was raced in and
// the cash track and weather, then re-simulated from its recorded input and
// judged by where and when it stops and by its times at the checkpoints.
class StateCashValidate : public StateCashValidationMode
{
    FM3_DECLARE_TYPE

public:
    StateCashValidate() = default;
    StateCashValidate(std::int32_t bestTime, std::int32_t gameHash, const Fm3::String& raceData);

    void Enter(Fm3::ModeState* previous) override;
    // The stop of the re-simulated run gives the verdict; every other event
    // goes on as usual.
    void OnEvent(Fm3::Event* event) override;

    std::int32_t bestTime = 0;
    std::int32_t gameHash = 0;
    Fm3::String raceData;
    // The run as submitted, while it is re-simulated.
    Fm3::Pointer<RaceData> submitted;
};
