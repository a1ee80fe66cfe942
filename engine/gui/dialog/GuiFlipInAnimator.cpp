/*
 * Gives each element handed to AnimateElement its own flip-in controller, delayed by how far down
 * its container the element sits.
 */
#include "engine/gui/dialog/GuiFlipInAnimator.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/dialog/GuiFlipInController.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiFlipInAnimator, "Fm3.GuiFlipInAnimator", GuiAnimator)

GuiFlipInAnimator::GuiFlipInAnimator(GuiDialog* dialog, double startTime)
    : GuiAnimator(dialog, startTime, Duration)
{
    Start(GuiElement::ClassType());
}

// At y = 0.5 and a duration of 0.5 s the flip waits 0.125 s, runs 0.25 s and ends at 0.375 s.
bool GuiFlipInAnimator::AnimateElement(GuiElement* element)
{
    // An element lower in its container starts later.
    Drive(element, new GuiFlipInController(startTime, element->GetY() * duration / 2.0, duration / 2.0,
                                           element->GetX(), element->GetY(), element->GetWidth(),
                                           element->GetHeight()));
    return true;
}

} // namespace Fm3
