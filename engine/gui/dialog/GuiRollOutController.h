#pragma once

#include "engine/gui/dialog/GuiKeyframeController.h"

namespace Fm3
{

// The controller that rolls an element out about the horizontal axis: from its place to half a turn on, lying
// its height above its place. (x, y) is the element's position in its container, (w, h) a size.
class GuiRollOutController : public GuiKeyframeController
{
    FM3_DECLARE_TYPE

public:
    GuiRollOutController(double startTime, double delay, double duration, float x, float y, float w, float h);
};

} // namespace Fm3
