#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "game/race/validation/StateRaceValidationMode.h"
#include "game/race/validation/ValidationGame.h"

#include <cstdint>
#include <memory>
#include <string>

class RaceData;

// Checks one submitted run: its race data, race type, track, weather,
// credit, claimed time and ski properties; a run that passes is re-simulated
// from its recorded input and judged by where and when it stops and by its
// times at the checkpoints.
class StateRaceValidate : public StateRaceValidationMode
{
    FM3_DECLARE_TYPE

public:
    // The run to check; a run held before is freed.
    void SetGame(std::unique_ptr<ValidationGame> next);

    void Enter(Fm3::ModeState* previous) override;
    // The stop of the re-simulated run gives the verdict; every other event
    // goes on as usual.
    void OnEvent(Fm3::Event* event) override;

    std::unique_ptr<ValidationGame> game;
    std::u16string nickname;
    std::int32_t claimedTime = 0;
    std::int32_t credit = 0;
    Fm3::String raceData;
    // The run as submitted, while it is re-simulated.
    Fm3::Pointer<RaceData> submitted;
};
