#pragma once

#include "engine/runtime/event/Event.h"

namespace Fm3
{

// The multiplexer session is open.
class MmxOpenedEvent : public Event
{
    FM3_DECLARE_TYPE

public:
    MmxOpenedEvent();
};

} // namespace Fm3
