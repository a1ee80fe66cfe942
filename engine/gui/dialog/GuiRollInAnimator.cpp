/*
 * Gives each element handed to AnimateElement its own roll-in controller; the delay grows with y,
 * so the dialog unrolls downwards.
 */
#include "engine/gui/dialog/GuiRollInAnimator.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/dialog/GuiRollInController.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiRollInAnimator, "Fm3.GuiRollInAnimator", GuiAnimator)

GuiRollInAnimator::GuiRollInAnimator(GuiDialog* dialog, double startTime)
    : GuiAnimator(dialog, startTime, Duration)
{
    Start(GuiElement::ClassType());
}

// With y up to 1 the roll ends within the duration: y = 1 waits 0.25 s and then runs 0.25 s.
bool GuiRollInAnimator::AnimateElement(GuiElement* element)
{
    // An element lower in its container starts later.
    Drive(element, new GuiRollInController(startTime, element->GetY() * duration / 2.0, duration / 2.0,
                                           element->GetX(), element->GetY(), element->GetWidth(),
                                           element->GetHeight()));
    return true;
}

} // namespace Fm3
