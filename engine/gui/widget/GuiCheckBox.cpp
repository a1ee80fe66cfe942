#include "engine/gui/widget/GuiCheckBox.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/gui/widget/GuiImage.h"

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiCheckBox, "Fm3.GuiCheckBox", GuiButton)

GuiCheckBox::GuiCheckBox(GuiSystem* system, const TiXmlElement* xml) : GuiButton(system, xml), image(nullptr)
{
    // The mark covers the check box: the whole of its width (the width the
    // image is laid out in, see Update) and its height.
    image = CreateGuiImage(system, String(), img, GuiImage::StretchToHeight, 1.0f, height, 1.0f, 1.0f, 1.0f);
    if (!image)
        Log::Warning("GuiCheckBox(%s) img '%s' not found", name.GetText(), img.GetText());
    // The mark is the image, not an icon.
    img = String();
    // The caption is never shown.
    GuiText::BreakText(std::u16string());
}

GuiCheckBox::~GuiCheckBox()
{
    if (image && node && image->GetNode())
        node->DetachChild(image->GetNode());
    delete image;
}

GuiElement* GuiCheckBox::Create(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiCheckBox(gui, xml);
}

Pointer<Node> GuiCheckBox::CreateNode(GuiSystem* system)
{
    if (image && node && image->GetNode())
        node->DetachChild(image->GetNode());
    Pointer<Node> made = GuiButton::CreateNode(system);
    made->SetName(String("<checkbox id=\"") + name + String("\">"));
    if (image)
    {
        image->RecreateNode(system);
        if (image->GetNode())
            made->AttachChild(image->GetNode());
        image->SetParent(this);
        ShowMark();
    }
    return made;
}

void GuiCheckBox::Update(float parentWidth)
{
    GuiButton::Update(parentWidth);
    if (image)
    {
        // Laid out in the check box's own width, not in its cell's: in a
        // narrow cell the mark would be cut to a sliver.
        image->Update(width);
        image->StretchHeight(height);
    }
}

void GuiCheckBox::UpdateLayout()
{
    GuiButton::UpdateLayout();
    if (image)
        image->UpdateLayout();
}

bool GuiCheckBox::CanStretchHeight() const
{
    return false;
}

float GuiCheckBox::BreakText(const std::u16string&)
{
    return GuiText::BreakText(std::u16string());
}

bool GuiCheckBox::SetSelected(bool newDown)
{
    if (newDown)
    {
        ShowState(mouseOver ? 3 : 2);
        down = !down;
        ShowMark();
    }
    else
    {
        ShowState(mouseOver ? 1 : 0);
    }
    return true;
}

void GuiCheckBox::SetChecked(bool on)
{
    down = on;
    ShowMark();
}

void GuiCheckBox::ShowMark()
{
    if (image)
        image->SetVisible(down);
}

} // namespace Fm3
