/*
 * Builds the checkpoint event and routes its new and delete through one EventBlocks store typed on
 * this class, so that a block handed out by Take comes back through Give.
 */
#include "game/physics/record/RaceCheckpointEvent.h"

#include "engine/runtime/event/EventBlocks.h"

namespace
{
using RaceCheckpointEventBlocks = Fm3::EventBlocks<RaceCheckpointEvent>;
}

FM3_IMPLEMENT_TYPE(RaceCheckpointEvent, "RaceCheckpointEvent", Fm3::Event)

RaceCheckpointEvent::RaceCheckpointEvent(std::int32_t checkpointIndex, Fm3::Avatar* skier)
    : mCheckpointIndex(checkpointIndex), mpSkier(skier)
{
}

void* RaceCheckpointEvent::operator new(std::size_t size)
{
    return RaceCheckpointEventBlocks::Take(size);
}

void RaceCheckpointEvent::operator delete(void* block) noexcept
{
    RaceCheckpointEventBlocks::Give(block);
}
