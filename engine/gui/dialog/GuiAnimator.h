#pragma once

#include "engine/foundation/object/RttiObject.h"

namespace Fm3
{

class GuiDialog;

// Moves the elements of one dialog in or out over a time span of the
// application's clock. The dialog owns its animator; the GUI system removes a
// closing dialog once its animator has finished.
class GuiAnimator : public RttiObject
{
    FM3_DECLARE_TYPE

public:
    GuiAnimator(GuiDialog* dialog, double startTime, double duration);
    ~GuiAnimator() override;

    GuiAnimator(const GuiAnimator&) = delete;
    GuiAnimator& operator=(const GuiAnimator&) = delete;

    // True once the span has run out: start time + duration < time.
    virtual bool IsFinished(double time) const;

    GuiDialog* GetDialog() const { return dialog; }
    double GetStartTime() const { return startTime; }
    double GetDuration() const { return duration; }

protected:
    GuiDialog* dialog;
    double startTime;
    double duration;
};

} // namespace Fm3
