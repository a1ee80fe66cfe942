#pragma once

#include "engine/gui/dialog/GuiAnimator.h"

namespace Fm3
{

// The animator that scrolls every element at once from one screen height below its place to one dialog height
// above it (the credits); it runs for 30.0 s.
class GuiScrollUpAnimator : public GuiAnimator
{
    FM3_DECLARE_TYPE

public:
    static constexpr double Duration = 30.0;

    // Animates every element of the dialog from the start time on.
    GuiScrollUpAnimator(GuiDialog* dialog, double startTime);

    bool AnimateElement(GuiElement* element) override;
};

} // namespace Fm3
