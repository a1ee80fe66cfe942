#pragma once

#include "engine/foundation/core/String.h"

#include <string>

class ApplicationConfig;
class TiXmlElement;

namespace Fm3
{

class Event;
class GuiElement;

// Builds screens and dialogs from XML layouts. The system owns it; the
// application updates it once per frame and the mode states route input to
// its dialogs.
class GuiSystemInterface
{
public:
    virtual ~GuiSystemInterface() = default;

    // Routes an input event to the open dialogs, top-most first; true when
    // a dialog took it (a modal dialog takes every event).
    virtual bool HandleEvent(Event* event) = 0;
    virtual void Update(double frameTime) = 0;
    // Closes the dialog (null: the top-most one not closing yet) with the
    // close animation; false when there is none to close or it is closing.
    virtual bool CloseDialog(GuiElement* dialog, int closeAnimation) = 0;
    virtual void CloseAllDialogs() = 0;
    // The open dialog at index, the index clamped to the open dialogs.
    virtual GuiElement* GetDialog(int index) = 0;
    // Switches drawing off or on again; answers true when now hidden.
    virtual bool ToggleHidden() = 0;
    // The text of id: its override, its alias or the text table's; false
    // when there is none.
    virtual bool GetText(std::u16string& text, const String& id) = 0;
    // A fixed text for id, in place of any earlier override.
    virtual bool SetTextOverride(const String& id, const std::u16string& text) = 0;
    // Opens the dialog name of the kind "hud" with its link animation and
    // places it by the horizontal and vertical placement and the margin;
    // null when it cannot be made.
    virtual GuiElement* CreateHud(const String& name, int linkAnimation, int horizontal, int vertical,
                                  float margin) = 0;
    // Starts the GUI over the layout root (the first layout definition of
    // the layout document, which the caller keeps) and the application's
    // configuration; false when it cannot.
    virtual bool Initialize(TiXmlElement* layoutRoot, ApplicationConfig* config) = 0;
    // The layout root of the dialogs made from now on; the caller keeps it.
    virtual bool SetXmlRoot(TiXmlElement* layoutRoot) = 0;
    // The text of element id of the dialog dialogName (empty when none).
    virtual void GetElementText(std::u16string& text, const String& id, const String& dialogName) = 0;
    // Shows or hides the wire frames of every open dialog.
    virtual void SetWireframesVisible(bool visible) = 0;
};

} // namespace Fm3
