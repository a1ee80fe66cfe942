/*
 * Gives each element handed to AnimateElement its own roll-out controller, with a start that
 * depends on the element's y.
 */
#include "engine/gui/dialog/GuiRollOutAnimator.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/dialog/GuiRollOutController.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiRollOutAnimator, "Fm3.GuiRollOutAnimator", GuiAnimator)

GuiRollOutAnimator::GuiRollOutAnimator(GuiDialog* dialog, double startTime)
    : GuiAnimator(dialog, startTime, Duration)
{
    Start(GuiElement::ClassType());
}

// At y = 0.2 the roll waits 0.05 s, runs 0.25 s and ends at 0.3 s, after which its last key holds.
bool GuiRollOutAnimator::AnimateElement(GuiElement* element)
{
    // An element lower in its container starts later.
    Drive(element, new GuiRollOutController(startTime, element->GetY() * duration / 2.0, duration / 2.0,
                                            element->GetX(), element->GetY(), element->GetWidth(),
                                            element->GetHeight()));
    return true;
}

} // namespace Fm3
