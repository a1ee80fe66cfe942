#include "game/physics/record/RaceCheckpointEvent.h"

FM3_IMPLEMENT_TYPE(RaceCheckpointEvent, "RaceCheckpointEvent", Fm3::Event)

RaceCheckpointEvent::RaceCheckpointEvent(std::int32_t checkpointIndex, Fm3::Avatar* skier)
    : mCheckpointIndex(checkpointIndex), mpSkier(skier)
{
}
