#pragma once

#include "engine/gui/dialog/GuiKeyframeController.h"

namespace Fm3
{

// The controller that rolls an element in about the horizontal axis: from half a turn back, lying its height
// above its place, to its place. (x, y) is the element's position in its container, (w, h) a size.
class GuiRollInController : public GuiKeyframeController
{
    FM3_DECLARE_TYPE

public:
    GuiRollInController(double startTime, double delay, double duration, float x, float y, float w, float h);
};

} // namespace Fm3
