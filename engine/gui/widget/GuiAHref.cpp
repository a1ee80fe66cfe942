/*
 * A button reduced to coloured text over one background picture. The constructor fixes the target
 * and the two colours, CreateNode builds the node and settles the size, and Update scales the
 * picture to that size. Input and focus handling stay with GuiButton, whose calls to ShowState
 * here change the text colour instead of swapping pictures.
 */
#include "engine/gui/widget/GuiAHref.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/system/GuiSceneBox.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/runtime/system/System.h"

#include <tinyxml.h>

namespace Fm3
{

FM3_IMPLEMENT_TYPE(GuiAHref, "Fm3.GuiAHref", GuiButton)

namespace
{

// The text of the id as the element's text; false when there is none (the
// look-up then gives the id itself).
bool FindElementText(GuiSystem* gui, const String& id, std::u16string& out)
{
    // The look-up is judged by its output alone: an empty text, or one that equals its own id,
    // counts as missing.
    gui->GetElementText(out, id, String());
    std::u16string plain(id.GetText(), id.GetText() + id.GetLength());
    return !out.empty() && out != plain;
}

} // namespace

GuiAHref::GuiAHref(GuiSystem* system, const TiXmlElement* xml)
    : GuiButton(system, xml), linkColour(1.0f, 1.0f, 1.0f, 1.0f), hoverColour(1.0f, 1.0f, 1.0f, 1.0f)
{
    // Without the attribute, src still holds the button's default here, so it is replaced after
    // the base constructor has run.
    if (!xml || !xml->Attribute("src"))
        src = String("textback");
    maxLines = 1;
    shadowOn = false;
    if (!system)
        return;
    // For the id "help" the text "help_href" is tried first, then "help" itself.
    if (!FindElementText(system, name + String("_href"), href))
        system->GetElementText(href, name, String());
    linkColour = system->ParseColor(String("link"));
    hoverColour = system->ParseColor(String("hover"));
    SetColor(linkColour);
}

GuiAHref::~GuiAHref()
{
    if (node && background)
        node->DetachChild(background);
}

GuiElement* GuiAHref::Create(GuiSystem* gui, TiXmlElement* xml)
{
    return new GuiAHref(gui, xml);
}

Pointer<Node> GuiAHref::CreateNode(GuiSystem* system)
{
    // GuiText's version is called directly, past GuiButton's, so no state pictures are loaded.
    Pointer<Node> made = GuiText::CreateNode(system);
    made->SetName(String("<a id=\"") + name + String("\">"));
    background = CopyPicture(system, src);
    if (!background)
    {
        Log::Warning("%s", (String("GuiAHref: SceneObject not found: ") + src).GetText());
        // An empty node takes the picture's place, so the steps below need no null check.
        background = new Node;
    }
    SetPictureLook(background);

    Vector3f min;
    Vector3f max;
    aspect = 1.0f;
    if (ComputeSceneBox(background, min, max))
    {
        const float ratio = (max.x - min.x) / (max.y - min.y);
        if (ratio > 0.0f)
            aspect = ratio;
    }
    // The height must come before the width is divided by the window's ratio: width 0.4 and aspect
    // 2 give height 0.2, and a window of 800 by 400 then makes the width 0.2.
    if (height <= 0.0f)
        height = width / aspect;
    System* running = System::Current();
    if (running && running->GetWidth() > 0 && running->GetHeight() > 0)
        width = width / (static_cast<float>(running->GetWidth()) / static_cast<float>(running->GetHeight()));
    // The text's pass takes this share of the width it is given.
    widthShare = width;
    made->AttachChild(background);
    return made;
}

void GuiAHref::Update(float parentWidth)
{
    GuiText::Update(parentWidth);
    if (background)
        background->local.SetScale(Vector3f(width, aspect * height, 1.0f));
}

void GuiAHref::ShowState(int index)
{
    // The state is recorded here as well because GuiButton's version, which does so for buttons,
    // is not called.
    SetColor(index == 1 || index == 3 ? hoverColour : linkColour);
    shownState = index;
}

const std::u16string& GuiAHref::GetHref() const
{
    return href;
}

} // namespace Fm3
