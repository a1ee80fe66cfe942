#pragma once

#include "game/race/validation/StateCashValidationMode.h"

#include <cstdint>
#include <string>

// Reports the verdict on a run ("valsetrace") and asks for the next run in
// the same batch.
class StateCashSetChecked : public StateCashValidationMode
{
    FM3_DECLARE_TYPE

public:
    void Enter(Fm3::ModeState* previous) override;
    // Only the replies to its commands count.
    void OnEvent(Fm3::Event* event) override;
    void Update(double frameTime) override;

    std::int32_t level = 0;
    std::u16string comment;
};
