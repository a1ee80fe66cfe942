#pragma once

#include "engine/runtime/event/Event.h"

namespace Fm3
{

// The multiplexer session broke, or the server set the outstanding batch aside.
class MmxBadConnectionEvent : public Event
{
    FM3_DECLARE_TYPE

public:
    MmxBadConnectionEvent();
};

} // namespace Fm3
