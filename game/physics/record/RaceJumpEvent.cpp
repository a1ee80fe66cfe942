#include "game/physics/record/RaceJumpEvent.h"

FM3_IMPLEMENT_TYPE(RaceJumpEvent, "RaceJumpEvent", Fm3::Event)

RaceJumpEvent::RaceJumpEvent(Fm3::Avatar* skier, bool landed, double airDistance)
    : mLanded(landed), mAirDistance(airDistance), mpSkier(skier)
{
}
