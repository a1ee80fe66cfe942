#pragma once

#include "engine/foundation/object/Object.h"

#include <string>

namespace Fm3
{

class Event;
class GuiElement;
class Mode;
class ModeStack;

// The base of every game state. A mode registers each of its states once and
// switches between them by type; the active state gets the mode's updates,
// events and token replacement. The defaults hand updates, events and tokens
// on to the state above on the stack, if any.
//
// Its type "Fm3.ModeState" has no base type: states are objects in code, but
// the type tree does not count them as such.
class ModeState : public Object
{
    FM3_DECLARE_TYPE

public:
    ModeState();
    ~ModeState() override;

    // Forgets the dialog of an earlier activation; states are reused, so an
    // override resets whatever else it needs.
    virtual void Enter(ModeState* previous);
    // Closes the state's open dialog.
    virtual void Leave(ModeState* next);
    virtual void Suspend();
    virtual void Resume(ModeState* removed);
    virtual void Update(double frameTime);
    // The active state lets the GUI handle the event first.
    virtual void OnEvent(Event* event);
    // Passed to the owning mode; true when the state took the command (the
    // GUI's routing stops there). The default answers false.
    virtual bool OnCommand(GuiElement* command);
    // A notification of the mode to its states: each passes it on to the
    // state above it by default.
    virtual void Notify(int notification);
    virtual void ReplaceTokens(std::u16string& text);

    // The mode whose stack holds the state; null before it is registered.
    Mode* GetMode() const;

    ModeStack* GetStack() const { return mpStack; }
    void SetStack(ModeStack* stack) { mpStack = stack; }
    GuiElement* GetDialog() const { return mpDialog; }
    void SetDialog(GuiElement* dialog) { mpDialog = dialog; }

protected:
    ModeStack* mpStack;
    GuiElement* mpDialog;
};

} // namespace Fm3
