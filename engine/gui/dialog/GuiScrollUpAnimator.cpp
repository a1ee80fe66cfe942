/*
 * Gives each element handed to AnimateElement a scroll controller with the same delay and
 * duration, so the layout moves as one block.
 */
#include "engine/gui/dialog/GuiScrollUpAnimator.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/dialog/GuiScrollUpController.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiScrollUpAnimator, "Fm3.GuiScrollUpAnimator", GuiAnimator)

GuiScrollUpAnimator::GuiScrollUpAnimator(GuiDialog* dialog, double startTime)
    : GuiAnimator(dialog, startTime, Duration)
{
    Start(GuiElement::ClassType());
}

bool GuiScrollUpAnimator::AnimateElement(GuiElement* element)
{
    // The dialog's height is passed instead of the element's, so tall and short elements travel
    // equally far.
    Drive(element, new GuiScrollUpController(startTime, 0.0, duration, element->GetX(), element->GetY(),
                                             element->GetWidth(), dialog->GetHeight()));
    return true;
}

} // namespace Fm3
