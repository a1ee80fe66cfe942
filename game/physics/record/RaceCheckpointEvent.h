#pragma once

#include "engine/runtime/event/Event.h"

#include <cstddef>
#include <cstdint>

namespace Fm3
{
class Avatar;
}

// Posted by a skier's race rules when it passes a checkpoint; the race mode
// owns the event and hands it on to the current mode and any state.
class RaceCheckpointEvent : public Fm3::Event
{
    FM3_DECLARE_TYPE

public:
    // Posted in a race's frames: kept in a fixed store of blocks, not on the
    // heap.
    static void* operator new(std::size_t size);
    static void operator delete(void* block) noexcept;

    RaceCheckpointEvent(std::int32_t checkpointIndex, Fm3::Avatar* skier);

    std::int32_t mCheckpointIndex; // 0 for the first checkpoint
    Fm3::Avatar* mpSkier;               // not owned
};
