#pragma once

#include "engine/runtime/event/Event.h"

namespace Fm3
{

// The pointer position as a fraction of the window's client area: 0 at the
// left or top edge, 1 at the right or bottom edge.
class MouseEvent : public Event
{
    FM3_DECLARE_TYPE

public:
    MouseEvent(float x, float y);

    float x;
    float y;
};

} // namespace Fm3
