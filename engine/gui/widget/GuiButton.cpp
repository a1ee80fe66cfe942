#include "engine/gui/widget/GuiButton.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/element/GuiContainer.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiButton, "Fm3.GuiButton", GuiElement)

namespace
{

// Worse than any score inside the GUI plane.
constexpr float kNoNeighbourScore = 1000.0f;

} // namespace

GuiButton::GuiButton(GuiElementHost* host, const String& buttonName, float buttonWidth, float buttonHeight)
    : GuiElement(host, buttonName, buttonWidth, buttonHeight),
      down(false),
      hasFocus(false),
      disabled(false),
      neighbours{}
{
}

void GuiButton::Update(float) {}

void GuiButton::ResolveNeighbours()
{
    ResolveNeighbour(1);
    ResolveNeighbour(3);
    ResolveNeighbour(2);
    ResolveNeighbour(0);
}

void GuiButton::SetNeighbour(int direction, GuiButton* button)
{
    if (direction >= 0 && direction < 5)
        neighbours[direction] = button;
}

bool GuiButton::HasFocus() const
{
    return hasFocus;
}

void GuiButton::SetFocus()
{
    hasFocus = true;
}

void GuiButton::NotifyObtainFokus()
{
    if (dialog)
        dialog->ReleaseFocus();
    SetFocus();
}

void GuiButton::BroadcastReleaseFokus()
{
    hasFocus = false;
}

bool GuiButton::IsDown() const
{
    return down;
}

bool GuiButton::IsDisabled() const
{
    return disabled;
}

bool GuiButton::SetSelected(bool newDown)
{
    if (down == newDown)
        return false;
    down = newDown;
    return true;
}

void GuiButton::SetDisabled(bool newDisabled)
{
    disabled = newDisabled;
}

void GuiButton::ResolveNeighbour(int direction)
{
    if (direction < 0 || direction >= 5)
        return;
    neighbours[direction] = nullptr;
    if (disabled || !IsVisible())
        return;
    if (!parent || !parent->IsKindOf(GuiContainer::ClassType()))
        return;
    GuiButton* best = nullptr;
    float bestScore = kNoNeighbourScore;
    static_cast<GuiContainer*>(parent)->FindNeighbourFromRoot(best, direction, this, x + width / 2.0f,
                                                              y + height / 2.0f, bestScore);
    neighbours[direction] = best;
}

GuiButton* GuiButton::GetNeighbour(int direction) const
{
    return direction >= 0 && direction < 5 ? neighbours[direction] : nullptr;
}

} // namespace Fm3
