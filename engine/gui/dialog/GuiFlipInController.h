#pragma once

#include "engine/gui/dialog/GuiKeyframeController.h"

namespace Fm3
{

// The controller that flips an element in about the vertical axis, from a quarter turn to none, in its place.
// (x, y) is the element's position in its container, (w, h) a size.
class GuiFlipInController : public GuiKeyframeController
{
    FM3_DECLARE_TYPE

public:
    GuiFlipInController(double startTime, double delay, double duration, float x, float y, float w, float h);
};

} // namespace Fm3
