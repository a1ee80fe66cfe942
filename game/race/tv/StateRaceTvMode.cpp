/*
 * Finds a state's TvMode by a checked cast of its mode.
 */
#include "game/race/tv/StateRaceTvMode.h"

#include "game/race/tv/TvMode.h"

FM3_IMPLEMENT_TYPE(StateRaceTvMode, "StateRaceTvMode", Fm3::ModeState)

TvMode* StateRaceTvMode::GetTvMode() const
{
    return dynamic_cast<TvMode*>(GetMode());
}
