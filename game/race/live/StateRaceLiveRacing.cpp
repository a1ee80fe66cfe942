#include "game/race/live/StateRaceLiveRacing.h"

#include "game/race/live/RaceLiveMode.h"

FM3_IMPLEMENT_TYPE(StateRaceLiveRacing, "StateRaceLiveRacing", StateRaceRacing)

void StateRaceLiveRacing::Update(double frameTime)
{
    if (auto* mode = dynamic_cast<RaceLiveMode*>(GetMode()))
        mode->PollKeys();
    StateRaceRacing::Update(frameTime);
}
