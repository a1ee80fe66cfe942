#pragma once

#include "game/app/menu/StateMenuMode.h"

// The profile list: choose, add, edit and delete a player profile. The
// list's page is the dialog kind "profilemenu"; the state shows the active
// profile's name, asks before deleting and shows the list afresh (itself
// again) after a deletion or a page change.
class StateMenuOptionsProfiles : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    // Entered from itself, the list is shown again without animation.
    void Enter(Fm3::ModeState* previous) override;
    // Closes the list without animation when the list is shown again, else
    // flipping it out.
    void Leave(Fm3::ModeState* next) override;
    bool OnCommand(Fm3::GuiElement* command) override;

private:
    // Leave and Enter on itself.
    void Refresh();
};
