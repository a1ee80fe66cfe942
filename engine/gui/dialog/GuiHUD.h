#pragma once

#include "engine/gui/dialog/GuiDialog.h"

namespace Fm3
{

// The dialog of the in-race displays: never modal, deaf to input, with the
// texts of "hud".
class GuiHUD : public GuiDialog
{
    FM3_DECLARE_TYPE

public:
    GuiHUD(GuiSystem* gui, const TiXmlElement* xml);
    ~GuiHUD() override;

    // The factory of the tag "hud": a HUD that is not modal.
    static GuiElement* Create(GuiSystem* gui, TiXmlElement* xml);

    // False for every event: they pass to the dialogs below.
    bool HandleEvent(Event* event) override;
    // The dialog's node, named <hud id="name">.
    Pointer<Node> CreateNode(GuiSystem* system) override;
    // Nothing: a HUD has no focus.
    void InitFocus() override;
    // Without context: "hud_" + id first, then the HUD's name + "_" + id,
    // "dialog_" + id and the id itself; with a context as a dialog.
    void GetText(std::u16string& out, const String& id, const String& context) override;
};

} // namespace Fm3
