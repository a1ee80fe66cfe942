#pragma once

#include "engine/gui/dialog/GuiKeyframeController.h"

namespace Fm3
{

// The controller that moves an element up without turning it: from one screen height below its place to the
// given height (the dialog's) above it. (x, y) is the element's position in its container, (w, h) a size.
class GuiScrollUpController : public GuiKeyframeController
{
    FM3_DECLARE_TYPE

public:
    GuiScrollUpController(double startTime, double delay, double duration, float x, float y, float w,
                          float h);
};

} // namespace Fm3
