#pragma once

#include "engine/runtime/event/Event.h"

namespace Fm3
{

class Object;

// A finished server request (or a connection's news), meant for the mode and
// state that sent it; a reply for a state no longer active is dropped.
class NetworkEvent : public Event
{
    FM3_DECLARE_TYPE

public:
    NetworkEvent(Object* source, Mode* targetMode, ModeState* targetState);

    // The object that produced the event; not owned and not counted.
    Object* mpSource;
};

} // namespace Fm3
