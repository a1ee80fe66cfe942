#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/foundation/object/RttiObject.h"
#include "engine/scene/animation/Controller.h"

namespace Fm3
{

class GuiDialog;
class GuiElement;
class Rtti;

// Moves the elements of one dialog in or out over a time span of the
// application's clock, with one controller on the node of every element. The
// dialog owns its animator; the GUI system removes a closing dialog once its
// animator has finished.
class GuiAnimator : public RttiObject
{
    FM3_DECLARE_TYPE

public:
    GuiAnimator(GuiDialog* dialog, double startTime, double duration);
    // Detaches every controller it made from the node it drives, leaving the
    // elements where the animation put them.
    ~GuiAnimator() override;

    GuiAnimator(const GuiAnimator&) = delete;
    GuiAnimator& operator=(const GuiAnimator&) = delete;

    // Animates every element (containers never) of the type in the dialog, in
    // document order, until one cannot be animated; the count animated.
    virtual int Start(const Rtti& type);
    // Gives the element a controller of its own; false in the base.
    virtual bool AnimateElement(GuiElement* element);
    // The controllers run with the GUI scene; true.
    virtual bool Update(double time);
    // True once the span has run out: start time + duration < time.
    virtual bool IsFinished(double time) const;

    GuiDialog* GetDialog() const { return dialog; }
    double GetStartTime() const { return startTime; }
    double GetDuration() const { return duration; }
    int GetControllerQuantity() const { return controllers.GetQuantity(); }
    Controller* GetController(int index) const { return controllers[index]; }

protected:
    // Attaches the controller to the element's node and keeps it.
    void Drive(GuiElement* element, Controller* controller);

    GuiDialog* dialog;
    double startTime;
    double duration;
    Array<Pointer<Controller>> controllers;
};

} // namespace Fm3
