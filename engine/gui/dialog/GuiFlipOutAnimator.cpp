/*
 * Gives each element handed to AnimateElement its own flip-out controller, so upper elements leave
 * before lower ones.
 */
#include "engine/gui/dialog/GuiFlipOutAnimator.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/dialog/GuiFlipOutController.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiFlipOutAnimator, "Fm3.GuiFlipOutAnimator", GuiAnimator)

GuiFlipOutAnimator::GuiFlipOutAnimator(GuiDialog* dialog, double startTime)
    : GuiAnimator(dialog, startTime, Duration)
{
    // Called here rather than in the base constructor, so a virtual call made from Start reaches
    // this class's AnimateElement.
    Start(GuiElement::ClassType());
}

bool GuiFlipOutAnimator::AnimateElement(GuiElement* element)
{
    // An element lower in its container starts later.
    Drive(element, new GuiFlipOutController(startTime, element->GetY() * duration / 2.0, duration / 2.0,
                                            element->GetX(), element->GetY(), element->GetWidth(),
                                            element->GetHeight()));
    return true;
}

} // namespace Fm3
