/*
 * Gives pushed messages an event that holds its own copy of the list.
 */
#include "engine/network/mmx/MmxPushEvent.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(MmxPushEvent, "Fm3.MmxPushEvent", Event)

MmxPushEvent::MmxPushEvent(const MmxNameValueList& list) : list(list)
{
}

MmxPushEvent::~MmxPushEvent() = default;

} // namespace Fm3
