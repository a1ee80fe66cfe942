/*
 * Runs controllers on a dialog's elements: Start walks the elements and calls AnimateElement,
 * whose overrides can use Drive to attach and record a controller, and the destructor detaches
 * whatever was recorded.
 */
#include "engine/gui/dialog/GuiAnimator.h"

#include "engine/gui/dialog/GuiDialog.h"

namespace Fm3
{

FM3_IMPLEMENT_ROOT_TYPE(GuiAnimator, "Fm3.GuiAnimator")

GuiAnimator::GuiAnimator(GuiDialog* dialog, double startTime, double duration)
    : dialog(dialog), startTime(startTime), duration(duration)
{
}

GuiAnimator::~GuiAnimator()
{
    for (int i = 0; i < controllers.GetQuantity(); ++i)
    {
        Controller* controller = controllers[i];
        // An empty entry, or a controller that no longer drives an object, is skipped.
        if (SceneObject* driven = controller ? controller->GetObject() : nullptr)
            driven->DetachController(controller);
    }
}

int GuiAnimator::Start(const Rtti& type)
{
    if (!dialog)
        return 0;
    Array<GuiElement*> animated;
    dialog->CollectElements(type, animated);
    int count = 0;
    for (int i = 0; i < animated.GetQuantity(); ++i)
    {
        if (!AnimateElement(animated[i]))
            break;
        ++count;
    }
    return count;
}

bool GuiAnimator::AnimateElement(GuiElement*)
{
    return false;
}

bool GuiAnimator::Update(double)
{
    return true;
}

bool GuiAnimator::IsFinished(double time) const
{
    // The comparison is strict: with start 2 and duration 0.5 the span still counts as running at
    // 2.5.
    return startTime + duration < time;
}

void GuiAnimator::Drive(GuiElement* element, Controller* controller)
{
    // Wrapped before the attach so that a reference is held throughout it.
    const Pointer<Controller> kept(controller);
    element->AttachController(controller);
    controllers.Append(kept);
}

} // namespace Fm3
