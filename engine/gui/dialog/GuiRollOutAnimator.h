#pragma once

#include "engine/gui/dialog/GuiAnimator.h"

namespace Fm3
{

// The animator that rolls the dialog out, element by element from top to bottom; it runs for 0.5 s.
class GuiRollOutAnimator : public GuiAnimator
{
    FM3_DECLARE_TYPE

public:
    static constexpr double Duration = 0.5;

    // Animates every element of the dialog from the start time on.
    GuiRollOutAnimator(GuiDialog* dialog, double startTime);

    bool AnimateElement(GuiElement* element) override;
};

} // namespace Fm3
