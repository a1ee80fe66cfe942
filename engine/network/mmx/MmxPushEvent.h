#pragma once

#include "engine/network/mmx/MmxNameValueList.h"
#include "engine/runtime/event/Event.h"

namespace Fm3
{

// A message the multiplexer server pushed: its name/value list. The game's
// push events derive from it.
class MmxPushEvent : public Event
{
    FM3_DECLARE_TYPE

public:
    explicit MmxPushEvent(const MmxNameValueList& list);
    ~MmxPushEvent() override;

    MmxNameValueList list;
};

} // namespace Fm3
