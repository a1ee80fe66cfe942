#pragma once

#include "engine/gui/widget/GuiButton.h"

namespace Fm3
{

class GuiImage;

// A button without caption (tag "checkbox") that toggles its check mark, an
// image made from the picture its "img" names, on each press and notifies
// its parent on the release. Checked is the button's down mark.
class GuiCheckBox : public GuiButton
{
    FM3_DECLARE_TYPE

public:
    // The button's attributes; the check mark is made from "img" (stretched
    // to the check box's height), which then places no icon.
    GuiCheckBox(GuiSystem* gui, const TiXmlElement* xml);
    // Deletes the check mark.
    ~GuiCheckBox() override;

    // The factory of the tag "checkbox".
    static GuiElement* Create(GuiSystem* gui, TiXmlElement* xml);

    // The button's pass, then the mark's, stretched to the check box's
    // height.
    void Update(float parentWidth) override;
    void UpdateLayout() override;
    // A check box keeps its height in a taller table row.
    bool CanStretchHeight() const override;
    // Whatever the text, the caption is empty.
    float BreakText(const std::u16string& newText) override;
    // The button's node named <checkbox id="name">, with the mark's node.
    Pointer<Node> CreateNode(GuiSystem* system) override;
    // A press toggles checked, a release only shows the up look; both report
    // a change, so that the release notifies.
    bool SetSelected(bool newDown) override;

    // Checked or not, the mark following; no notification.
    virtual void SetChecked(bool on);

    GuiImage* GetCheckImage() const { return image; }

private:
    // Shows the mark while checked.
    void ShowMark();

    GuiImage* image;
};

} // namespace Fm3
