#include "game/race/cash/StateCashRacing.h"

#include "game/race/cash/CashMode.h"

FM3_IMPLEMENT_TYPE(StateCashRacing, "StateCashRacing", StateRaceRacing)

void StateCashRacing::Update(double frameTime)
{
    if (auto* mode = dynamic_cast<CashMode*>(GetMode()))
        mode->PollKeys();
    StateRaceRacing::Update(frameTime);
}
