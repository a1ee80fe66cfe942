#pragma once

#include "engine/runtime/event/Event.h"

#include <cstdint>

class Avatar;

// Posted by a skier's race rules when it passes a checkpoint; the race mode
// owns the event and hands it on to the current mode and any state.
class RaceCheckpointEvent : public Fm3::Event
{
    FM3_DECLARE_TYPE

public:
    RaceCheckpointEvent(std::int32_t checkpointIndex, Avatar* skier);

    std::int32_t mCheckpointIndex; // 0 for the first checkpoint
    Avatar* mpSkier;               // not owned
};
