/*
 * Sets up three keys that turn an element about the x axis and lower it by its own height at the
 * same pace.
 */
#include "engine/gui/dialog/GuiRollInController.h"

#include "engine/foundation/math/Maths.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiRollInController, "Fm3.GuiRollInController", KeyframeController)

GuiRollInController::GuiRollInController(double startTime, double delay, double duration, float x, float y,
                                         float /*w*/, float h)
    : GuiKeyframeController(startTime, delay, duration)
{
    const Vector3f axis(1.0f, 0.0f, 0.0f);
    const Quaternionf turns[3] = {AxisAngle(axis, -Math::PI), AxisAngle(axis, -Math::HALF_PI),
                                  AxisAngle(axis, 0.0f)};
    // For y = 0.5 and h = 0.2 the places are y = 0.3, 0.4 and 0.5, at turns of -180, -90 and 0
    // degrees.
    const Vector3f places[3] = {Vector3f(x, y - h, 0.0f), Vector3f(x, y - h / 2.0f, 0.0f),
                                Vector3f(x, y, 0.0f)};
    SetKeys(3, places, turns);
}

} // namespace Fm3
