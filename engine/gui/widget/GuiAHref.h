#pragma once

#include "engine/gui/widget/GuiButton.h"

#include <string>

namespace Fm3
{

// A one-line text link (tag "a") over a background picture: drawn in the
// named colour "link", in "hover" while the mouse is over it or it has the
// focus. Its target is the text of its id + "_href", or the text of its id
// when there is none; the menus read it.
class GuiAHref : public GuiButton
{
    FM3_DECLARE_TYPE

public:
    // As a button, but "src" defaults to "textback", one line at most and no
    // shadow.
    GuiAHref(GuiSystem* gui, const TiXmlElement* xml);
    ~GuiAHref() override;

    // The factory of the tag "a".
    static GuiElement* Create(GuiSystem* gui, TiXmlElement* xml);

    // The text's pass, then the background follows the size.
    void Update(float parentWidth) override;
    // The text's node named <a id="name"> with the background picture; no
    // state pictures.
    Pointer<Node> CreateNode(GuiSystem* system) override;
    // The hover colour for the mouse-over looks (1 and 3), the link colour
    // for the others.
    void ShowState(int index) override;

    virtual const std::u16string& GetHref() const;

    Node* GetBackground() const { return background; }
    const ColorRGBA& GetLinkColor() const { return linkColour; }
    const ColorRGBA& GetHoverColor() const { return hoverColour; }

private:
    Pointer<Node> background;
    std::u16string href;
    ColorRGBA linkColour;
    ColorRGBA hoverColour;
};

} // namespace Fm3
