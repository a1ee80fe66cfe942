/*
 * Sets up three keys that turn an element about the y axis while its position stays put; the base
 * class spaces and times them.
 */
#include "engine/gui/dialog/GuiFlipInController.h"

#include "engine/foundation/math/Maths.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiFlipInController, "Fm3.GuiFlipInController", KeyframeController)

GuiFlipInController::GuiFlipInController(double startTime, double delay, double duration, float x, float y,
                                         float /*w*/, float /*h*/)
    : GuiKeyframeController(startTime, delay, duration)
{
    const Vector3f axis(0.0f, 1.0f, 0.0f);
    // The turn goes 90, 45, 0 degrees: equal steps on evenly spaced keys, so the speed is
    // constant.
    const Quaternionf turns[3] = {AxisAngle(axis, Math::HALF_PI), AxisAngle(axis, Math::PI / 4.0f),
                                  AxisAngle(axis, 0.0f)};
    const Vector3f places[3] = {Vector3f(x, y, 0.0f), Vector3f(x, y, 0.0f), Vector3f(x, y, 0.0f)};
    SetKeys(3, places, turns);
}

} // namespace Fm3
