#include "engine/gui/widget/GuiRadio.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiRadio, "Fm3.GuiRadio", GuiButton)

GuiRadio::GuiRadio(GuiElementHost* host, const String& radioName, const String& radioGroup, float radioWidth,
                   float radioHeight)
    : GuiButton(host, radioName, radioWidth, radioHeight), group(radioGroup)
{
}

void GuiRadio::ReleaseInGroup(const String& releasedGroup)
{
    if (IsSelectedInGroup(releasedGroup))
        GuiButton::SetSelected(false);
}

bool GuiRadio::IsSelectedInGroup(const String& selectedGroup) const
{
    return down && group == selectedGroup;
}

} // namespace Fm3
