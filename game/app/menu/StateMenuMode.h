#pragma once

#include "engine/runtime/mode/ModeState.h"

class Game;
class MenuMode;
class Profile;

namespace Fm3
{
class GuiDialog;
class GuiSystem;
class Rtti;
} // namespace Fm3

// The common type of the menu states, with what they share: the running
// game, GUI and menu mode, the state changes, the menu pages and the update
// and login checks.
class StateMenuMode : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    // The running GUI system; null without one.
    static Fm3::GuiSystem* Gui();
    // The active profile of the running game; null without one.
    static Profile* ActiveProfile();
    // A new version is needed before going online: the game has no version
    // text for the servers. Never in developer or TV mode.
    static bool IsUpdateRequired();
    // The active profile's login was verified ("registered").
    static bool IsLoggedIn();

protected:
    // The owning menu mode; null for a state of another mode.
    MenuMode* Menu() const;
    // The state's main dialog as a dialog; null when none is open.
    Fm3::GuiDialog* Dialog() const;
    // The registered state of that type becomes the active one.
    void ChangeState(const Fm3::Rtti& type);
    // Opens the menu page non-modal with the flip-in animation and keeps it
    // as the state's dialog; null when it cannot be opened.
    Fm3::GuiDialog* OpenPage(const char* name);
};
