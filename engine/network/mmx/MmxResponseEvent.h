#pragma once

#include "engine/runtime/event/Event.h"

namespace Fm3
{

class MmxClientRequest;

// The answer to a request of the multiplexer road, handed to the state that
// made the request. The request is valid only during the call: the batch
// deletes it afterwards, so a state that keeps the answer copies it.
class MmxResponseEvent : public Event
{
    FM3_DECLARE_TYPE

public:
    explicit MmxResponseEvent(MmxClientRequest* request);

    MmxClientRequest* mpRequest;
};

} // namespace Fm3
