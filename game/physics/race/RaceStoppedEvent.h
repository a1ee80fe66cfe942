#pragma once

#include "engine/runtime/event/Event.h"

namespace Fm3
{
class Avatar;
}
class RaceData;

// Posted by a skier when its run stops: at the finish, at a missed flag or
// a disqualification, and when a replayed run reaches its recorded end. It
// has no target: it goes to the current mode and any state. The race mode
// owns the event from PostEvent on.
class RaceStoppedEvent : public Fm3::Event
{
    FM3_DECLARE_TYPE

public:
    RaceStoppedEvent(Fm3::Avatar* racer, RaceData& runRecord);

    Fm3::Avatar* mpRacer;      // not owned; alive while its race mode is
    RaceData& mRunRecord; // the racer's own record of the run
};
