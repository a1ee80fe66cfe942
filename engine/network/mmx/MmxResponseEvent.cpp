/*
 * Carries a borrowed request pointer to the state that asked for it.
 */
#include "engine/network/mmx/MmxResponseEvent.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(MmxResponseEvent, "Fm3.MmxResponseEvent", Event)

MmxResponseEvent::MmxResponseEvent(MmxClientRequest* request) : mpRequest(request)
{
}

} // namespace Fm3
