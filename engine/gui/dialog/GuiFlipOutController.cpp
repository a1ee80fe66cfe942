/*
 * Sets up three matching pairs of place and turn that carry an element sideways while it rotates
 * edge-on.
 */
#include "engine/gui/dialog/GuiFlipOutController.h"

#include "engine/foundation/math/Maths.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiFlipOutController, "Fm3.GuiFlipOutController", KeyframeController)

GuiFlipOutController::GuiFlipOutController(double startTime, double delay, double duration, float x, float y,
                                           float w, float /*h*/)
    : GuiKeyframeController(startTime, delay, duration)
{
    const Vector3f axis(0.0f, 1.0f, 0.0f);
    const Quaternionf turns[3] = {AxisAngle(axis, 0.0f), AxisAngle(axis, -Math::PI / 4.0f),
                                  AxisAngle(axis, -Math::HALF_PI)};
    // For x = 0.2 and w = 0.4 the places are x = 0.2, 0.4 and 0.6, reached at turns of 0, -45 and
    // -90 degrees.
    const Vector3f places[3] = {Vector3f(x, y, 0.0f), Vector3f(x + w / 2.0f, y, 0.0f),
                                Vector3f(x + w, y, 0.0f)};
    SetKeys(3, places, turns);
}

} // namespace Fm3
