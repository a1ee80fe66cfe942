/*
 * Adds a result, starting at 0, and its own copy of the message to a network event.
 */
#include "engine/runtime/event/SessionEvent.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(SessionEvent, "Fm3.SessionEvent", NetworkEvent)

SessionEvent::SessionEvent(Object* source, Mode* targetMode, ModeState* targetState,
                           const std::u16string& message)
    : NetworkEvent(source, targetMode, targetState), result(0), message(message)
{
}

} // namespace Fm3
