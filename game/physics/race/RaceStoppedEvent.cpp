/*
 * Registers the event's runtime type and keeps the racer and record reference.
 */
#include "game/physics/race/RaceStoppedEvent.h"

FM3_IMPLEMENT_TYPE(RaceStoppedEvent, "RaceStoppedEvent", Fm3::Event)

RaceStoppedEvent::RaceStoppedEvent(Fm3::Avatar* racer, RaceData& runRecord) : mpRacer(racer), mRunRecord(runRecord)
{
}
