#pragma once

#include "game/app/menu/StateMenuMode.h"

#include <cstdint>

class Profile;

// The key bindings. Each of the nine binding buttons shows the name of its
// key; pressing one opens the press-a-key box, and the next key found held
// on any input device becomes the binding (Escape keeps the old one). A
// key code is device × 256 + the device's scan code (device 0 the
// keyboard, 1 the mouse); one key may serve several actions.
class StateMenuOptionsControl : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    static constexpr int BindingCount = 9;

    // Opens the page, reads the active profile's bindings and shows them.
    void Enter(Fm3::ModeState* previous) override;
    // While the press-a-key box is open, looks for a held key.
    void Update(double frameTime) override;
    // The events of the device whose key answered the box are the box's,
    // up to the first release there: that key must not press a button of
    // the page (Escape is the page's "back"). Everything else goes on as
    // for any state.
    void OnEvent(Fm3::Event* event) override;
    // "back", "reset" (the default bindings) and the binding buttons.
    bool OnCommand(Fm3::GuiElement* command) override;

    std::int32_t GetKeyCode(int binding) const { return keyCodes[binding]; }
    Fm3::GuiElement* GetKeyBox() const { return mpKeyBox; }

private:
    // Every binding button shows its key's name.
    void RefreshLabels();
    // A box names the other actions the binding's new key serves, if any.
    void TellSharedKey();

    Profile* mpProfile = nullptr;
    Fm3::GuiElement* mpKeyBox = nullptr;
    std::int32_t binding = 0;
    std::int32_t keyCodes[BindingCount] = {};
    // The device whose key answered the box, until that key's release
    // arrives; -1 for none.
    int answeringDevice = -1;
    // The box naming the other actions of the new key is to open.
    bool sharedKeyPending = false;
};
