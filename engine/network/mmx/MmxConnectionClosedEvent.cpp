/*
 * Gives the event for a closed session its runtime type name.
 */
#include "engine/network/mmx/MmxConnectionClosedEvent.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(MmxConnectionClosedEvent, "Fm3.MmxConnectionClosedEvent", Event)

MmxConnectionClosedEvent::MmxConnectionClosedEvent() = default;

} // namespace Fm3
