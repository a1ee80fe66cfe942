#pragma once

#include "engine/runtime/event/NetworkEvent.h"

#include <string>

namespace Fm3
{

// The result of a login: its code and the message text that goes with it.
class SessionEvent : public NetworkEvent
{
    FM3_DECLARE_TYPE

public:
    SessionEvent(Object* source, Mode* targetMode, ModeState* targetState, const std::u16string& message);

    int result;
    std::u16string message;
};

} // namespace Fm3
