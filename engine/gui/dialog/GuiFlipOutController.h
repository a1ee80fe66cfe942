#pragma once

#include "engine/gui/dialog/GuiKeyframeController.h"

namespace Fm3
{

// The controller that flips an element out about the vertical axis by a quarter turn while it moves right by
// its width. (x, y) is the element's position in its container, (w, h) a size.
class GuiFlipOutController : public GuiKeyframeController
{
    FM3_DECLARE_TYPE

public:
    GuiFlipOutController(double startTime, double delay, double duration, float x, float y, float w, float h);
};

} // namespace Fm3
