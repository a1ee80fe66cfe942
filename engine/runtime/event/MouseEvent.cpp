/*
 * Stores a pointer position in an event without targets.
 */
#include "engine/runtime/event/MouseEvent.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(MouseEvent, "Fm3.MouseEvent", Event)

MouseEvent::MouseEvent(float x, float y) : Event(), x(x), y(y)
{
}

} // namespace Fm3
