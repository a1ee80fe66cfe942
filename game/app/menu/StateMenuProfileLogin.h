#pragma once

#include "game/app/menu/StateMenuMode.h"

// Checks a profile just added from the profile list with the server: an
// empty request on the session, whose login carries the new nickname and
// password. A refused session marks the profile unregistered; "cancel"
// drops the new profile again (unless it is the only one).
class StateMenuProfileLogin : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    StateMenuProfileLogin();

    void Enter(Fm3::ModeState* previous) override;
    // The session's reply; other events as in any state.
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The session refused the login.
    bool sessionRefused;
};
