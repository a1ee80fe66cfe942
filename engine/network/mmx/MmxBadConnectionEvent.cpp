/*
 * Defines the type and empty constructor of an event that adds no data to its base.
 */
#include "engine/network/mmx/MmxBadConnectionEvent.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(MmxBadConnectionEvent, "Fm3.MmxBadConnectionEvent", Event)

MmxBadConnectionEvent::MmxBadConnectionEvent() = default;

} // namespace Fm3
