/*
 * Gives events their run-time type and stores the two optional targets.
 */
#include "engine/runtime/event/Event.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(Event, "Fm3.Event", RttiObject)

Event::Event(Mode* targetMode, ModeState* targetState) : mpTargetMode(targetMode), mpTargetState(targetState)
{
}

} // namespace Fm3
