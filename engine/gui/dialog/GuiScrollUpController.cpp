/*
 * Sets up a straight vertical move with two keys and no rotation keys.
 */
#include "engine/gui/dialog/GuiScrollUpController.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiScrollUpController, "Fm3.GuiScrollUpController", KeyframeController)

GuiScrollUpController::GuiScrollUpController(double startTime, double delay, double duration, float x,
                                             float y, float /*w*/, float h)
    : GuiKeyframeController(startTime, delay, duration)
{
    // y = 0.3 and h = 1 run from 1.3 to -0.7, since y grows downwards.
    const Vector3f places[2] = {Vector3f(x, y + 1.0f, 0.0f), Vector3f(x, y - h, 0.0f)};
    SetKeys(2, places, nullptr);
}

} // namespace Fm3
