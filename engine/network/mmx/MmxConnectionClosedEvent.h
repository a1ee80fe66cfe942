#pragma once

#include "engine/runtime/event/Event.h"

namespace Fm3
{

// The multiplexer session was closed.
class MmxConnectionClosedEvent : public Event
{
    FM3_DECLARE_TYPE

public:
    MmxConnectionClosedEvent();
};

} // namespace Fm3
