/*
 * Passes both targets to the base and keeps the source as a plain pointer.
 */
#include "engine/runtime/event/NetworkEvent.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(NetworkEvent, "Fm3.NetworkEvent", Event)

NetworkEvent::NetworkEvent(Object* source, Mode* targetMode, ModeState* targetState)
    : Event(targetMode, targetState), mpSource(source)
{
}

} // namespace Fm3
