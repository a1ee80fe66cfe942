#pragma once

#include "engine/runtime/event/Event.h"

namespace Fm3
{

class NetworkRequest;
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
    // The server request the event answers, null for other news; not owned.
    NetworkRequest* mpRequest = nullptr;
};

} // namespace Fm3
