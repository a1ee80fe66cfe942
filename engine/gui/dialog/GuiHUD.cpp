/*
 * Turns a GuiDialog into a passive overlay: the factory switches modality off after construction,
 * events and focus setup are left without effect, and text lookups without a context go to the gui
 * system under "hud".
 */
#include "engine/gui/dialog/GuiHUD.h"

#include "engine/gui/system/GuiSystem.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiHUD, "Fm3.GuiHUD", GuiDialog)

GuiHUD::GuiHUD(GuiSystem* gui, const TiXmlElement* xml) : GuiDialog(gui, xml)
{
}

GuiHUD::~GuiHUD() = default;

GuiElement* GuiHUD::Create(GuiSystem* gui, TiXmlElement* xml)
{
    GuiHUD* hud = new GuiHUD(gui, xml);
    hud->SetModal(false);
    return hud;
}

bool GuiHUD::HandleEvent(Event*)
{
    return false;
}

Pointer<Node> GuiHUD::CreateNode(GuiSystem* system)
{
    Pointer<Node> made = GuiDialog::CreateNode(system);
    if (made)
        made->SetName(String("<hud id=\"") + name + String("\">"));
    return made;
}

void GuiHUD::InitFocus()
{
}

void GuiHUD::GetText(std::u16string& out, const String& id, const String& context)
{
    // Without a gui system even these requests fall back to the dialog's lookup.
    if (context.GetLength() == 0 && gui)
        gui->GetElementText(out, id, String("hud"));
    else
        GuiDialog::GetText(out, id, context);
}

} // namespace Fm3
