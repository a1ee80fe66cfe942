#pragma once

#include "game/race/validation/StateCashValidationMode.h"

#include <cstdint>

// Logs the validator in ("vallogin", the mode's track and weather) and asks
// for a run to validate ("valgetrace"); with nothing to validate it asks
// again every few seconds.
class StateCashGetGames : public StateCashValidationMode
{
    FM3_DECLARE_TYPE

public:
    void Enter(Fm3::ModeState* previous) override;
    // Only the replies to its commands count.
    void OnEvent(Fm3::Event* event) override;
    void Update(double frameTime) override;

    std::uint8_t loggedIn = 0;
};
