/*
 * Gives the event for an opened session its type name.
 */
#include "engine/network/mmx/MmxOpenedEvent.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(MmxOpenedEvent, "Fm3.MmxOpenedEvent", Event)

MmxOpenedEvent::MmxOpenedEvent() = default;

} // namespace Fm3
