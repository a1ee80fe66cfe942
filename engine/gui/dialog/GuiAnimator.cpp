#include "engine/gui/dialog/GuiAnimator.h"

namespace Fm3
{

FM3_IMPLEMENT_ROOT_TYPE(GuiAnimator, "Fm3.GuiAnimator")

GuiAnimator::GuiAnimator(GuiDialog* dialog, double startTime, double duration)
    : dialog(dialog), startTime(startTime), duration(duration)
{
}

GuiAnimator::~GuiAnimator() = default;

bool GuiAnimator::IsFinished(double time) const
{
    return startTime + duration < time;
}

} // namespace Fm3
