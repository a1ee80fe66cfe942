#pragma once

#include <string>

namespace Fm3
{

class Event;
class GuiElement;
class ModeStack;
class ModeState;
class Rtti;

// One major activity of the program (menu, splash, race, ...). It registers
// its states once, keeps the active one on its stack and hands it updates,
// events and token replacement; drawing is each mode's own.
class Mode
{
public:
    Mode();
    // Deletes the stack, which releases the registered states.
    virtual ~Mode();

    Mode(const Mode&) = delete;
    Mode& operator=(const Mode&) = delete;

    // The bottom state's update; nothing with an empty stack.
    virtual void Update(double frameTime);
    virtual void Draw() = 0;
    // An event that names a target state reaches it only while it is the
    // active one; otherwise it is dropped with a warning line.
    virtual void OnEvent(Event* event);
    // Passed to the running application.
    virtual void OnCommand(GuiElement* command);
    virtual void Activate();
    // Leaves the active state and closes all dialogs.
    virtual void Deactivate();
    virtual void ReplaceTokens(std::u16string& text);
    // Hands a notification to the bottom state, which passes it up.
    virtual void Notify(int notification);
    // The registered state of that type becomes the top; nothing when none
    // is registered under the type's name.
    virtual void SetState(const Rtti* type);

    // Registers the state under its type name and takes a reference to it. A
    // second state of a name already registered is refused (and deleted
    // unless someone else holds a reference to it).
    void RegisterState(ModeState* state);
    // The top state's type is exactly type (not a base of it).
    bool IsTopState(const Rtti* type) const;
    bool IsStateActive(const ModeState* state) const;

    ModeStack* GetStack() const { return mpStack; }

protected:
    ModeStack* mpStack;
};

} // namespace Fm3
