#pragma once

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

    // Routes an input event to the open dialogs.
    virtual void HandleEvent(Event* event) = 0;
    virtual void Update(double frameTime) = 0;
    virtual void CloseDialog(GuiElement* dialog, int result) = 0;
    virtual void CloseAllDialogs() = 0;
    // The open dialog at index, the index clamped to the open dialogs.
    virtual GuiElement* GetDialog(int index) = 0;
    // Switches drawing off or on again; answers true when now hidden.
    virtual bool ToggleHidden() = 0;
};

} // namespace Fm3
