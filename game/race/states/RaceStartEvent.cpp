/*
 * Registers the race start event with the engine's type system, under Fm3::Event.
 */
#include "game/race/states/RaceStartEvent.h"

FM3_IMPLEMENT_TYPE(RaceStartEvent, "RaceStartEvent", Fm3::Event)
