/*
 * Makes a button that ignores releases in SetSelected and comes up again through ReleaseInGroup,
 * which calls the base class directly.
 */
#include "engine/gui/widget/GuiRadio.h"

#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/system/GuiSystem.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiRadio, "Fm3.GuiRadio", GuiButton)

GuiRadio::GuiRadio(GuiSystem* system, const TiXmlElement* xml) : GuiButton(system, xml)
{
    if (XmlAttributeReader* reader = system && xml ? system->GetAttributeReader() : nullptr)
        reader->ReadString(&group, String("group"), false);
}

GuiElement* GuiRadio::Create(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiRadio(gui, xml);
}

bool GuiRadio::SetSelected(bool newDown)
{
    if (!newDown)
        return true;
    // Runs before this radio goes down, so it is not among the pressed ones when the group is
    // cleared.
    if (!down && dialog)
        dialog->DeselectRadioGroup(group);
    return GuiButton::SetSelected(true);
}

void GuiRadio::SetMouseOver(bool over)
{
    // 0 is up, 1 up with the mouse over, 2 down, 3 down with the mouse over.
    ShowState(2 * (down ? 1 : 0) + (over ? 1 : 0));
    mouseOver = over;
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
