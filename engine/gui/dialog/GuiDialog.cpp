#include "engine/gui/dialog/GuiDialog.h"

#include "engine/foundation/core/TextUtils.h"
#include "engine/foundation/xml/XmlAttributeReader.h"
#include "engine/gui/dialog/GuiAnimator.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/system/System.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiDialog, "Fm3.GuiDialog", GuiContainer)

GuiDialog::GuiDialog(GuiSystem* gui, const TiXmlElement* xml)
    : GuiContainer(gui, xml), modal(false), closing(false), gui(gui), animator(nullptr), layoutChanged(false)
{
    float share = 1.0f;
    float aspect = 1.0f;
    if (XmlAttributeReader* reader = gui ? gui->GetAttributeReader() : nullptr)
    {
        reader->ReadFloat(&share, String("width"), false, 0.0f, 1.0f);
        reader->ReadFloat(&aspect, String("aspect"), false, 0.1f, 10.0f);
    }
    size = share;
    if (aspect != 1.0f)
    {
        System* system = System::Current();
        const float ratio = system ? system->GetAspectRatio() : 1.0f;
        if (ratio > 0.0f)
            size = share * aspect / ratio;
    }
}

GuiDialog::~GuiDialog()
{
    delete animator;
}

GuiElement* GuiDialog::Create(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiDialog(gui, xml);
}

void GuiDialog::UpdateLayout()
{
    GuiContainer::UpdateLayout();
    layoutChanged = true;
}

void GuiDialog::SendCommand(GuiElement* source)
{
    if (gui)
        gui->SendCommand(source);
}

Pointer<Node> GuiDialog::CreateNode(GuiSystem* system)
{
    Pointer<Node> made = GuiContainer::CreateNode(system);
    if (made)
        made->SetName(String("<dialog id=\"") + name + String("\">"));
    return made;
}

void GuiDialog::InitFocus()
{
    ResolveNavigation();
}

void GuiDialog::GetText(std::u16string& out, const String& id, const String&)
{
    if (gui && gui->GetText(out, name + String("_") + id))
        return;
    if (gui && gui->GetText(out, String("dialog_") + id))
        return;
    out.clear();
    Utf8ToWide(out, id.GetText());
}

void GuiDialog::SetPlacement(int horizontal, int vertical, float margin)
{
    System* system = System::Current();
    const float w = system ? static_cast<float>(system->GetWidth()) : 1.0f;
    const float h = system ? static_cast<float>(system->GetHeight()) : 1.0f;
    float placedY = margin;
    if (vertical == 1)
        placedY = (1.0f - height) / 2.0f;
    else if (vertical == 2)
        placedY = 1.0f - margin - height;
    float placedX;
    if (horizontal == 1)
    {
        placedX = (1.0f - width) / 2.0f;
    }
    else
    {
        const float m = w > 0.0f ? margin * h / w : margin;
        placedX = horizontal == 2 ? 1.0f - m - width : m;
    }
    SetPosition(placedX, placedY);
}

void GuiDialog::SetAnimator(GuiAnimator* newAnimator)
{
    if (newAnimator == animator)
        return;
    delete animator;
    animator = newAnimator;
}

void GuiDialog::DeleteAnimator()
{
    delete animator;
    animator = nullptr;
}

bool GuiDialog::IsAnimationFinished(double time) const
{
    return !animator || animator->IsFinished(time);
}

bool GuiDialog::HasAnimator() const
{
    return animator != nullptr;
}

bool GuiDialog::IsHidden() const
{
    return node && !node->GetParent() && !(gui && gui->IsDialogPending(const_cast<GuiDialog*>(this)));
}

bool GuiDialog::IsLayoutChanged() const
{
    return layoutChanged;
}

} // namespace Fm3
