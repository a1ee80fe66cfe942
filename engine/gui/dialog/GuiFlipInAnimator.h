#pragma once

#include "engine/gui/dialog/GuiAnimator.h"

namespace Fm3
{

// The animator that flips the dialog in, element by element from top to bottom; it runs for 0.5 s.
class GuiFlipInAnimator : public GuiAnimator
{
    FM3_DECLARE_TYPE

public:
    static constexpr double Duration = 0.5;

    // Animates every element of the dialog from the start time on.
    GuiFlipInAnimator(GuiDialog* dialog, double startTime);

    bool AnimateElement(GuiElement* element) override;
};

} // namespace Fm3
