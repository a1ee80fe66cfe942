#pragma once

#include "engine/runtime/event/Event.h"

#include <cstddef>

namespace Fm3
{
class Avatar;
}

// Posted by a skier's race rules at take-off and at landing; the race mode
// owns the event and hands it on to the current mode and any state.
class RaceJumpEvent : public Fm3::Event
{
    FM3_DECLARE_TYPE

public:
    // Posted in a race's frames: kept in a fixed store of blocks, not on the
    // heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;

    RaceJumpEvent(Fm3::Avatar* skier, bool landed, double airDistance);

    bool mLanded;        // false at take-off, true at landing
    double mAirDistance; // metres flown since the take-off; 0 at take-off
    Fm3::Avatar* mpSkier;     // not owned
};
