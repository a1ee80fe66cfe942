/*
 * Fills in a take-off or landing event and takes its memory from an EventBlocks store of its own
 * type, where operator delete returns what operator new took.
 */
#include "game/physics/record/RaceJumpEvent.h"

#include "engine/runtime/event/EventBlocks.h"

namespace
{
using RaceJumpEventBlocks = Fm3::EventBlocks<RaceJumpEvent>;
}

FM3_IMPLEMENT_TYPE(RaceJumpEvent, "RaceJumpEvent", Fm3::Event)

RaceJumpEvent::RaceJumpEvent(Fm3::Avatar* skier, bool landed, double airDistance)
    : mLanded(landed), mAirDistance(airDistance), mpSkier(skier)
{
}

void* RaceJumpEvent::operator new(std::size_t size)
{
    return RaceJumpEventBlocks::Take(size);
}

void RaceJumpEvent::operator delete(void* block) noexcept
{
    RaceJumpEventBlocks::Give(block);
}
