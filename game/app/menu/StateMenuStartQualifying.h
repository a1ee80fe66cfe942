#pragma once

#include "game/app/menu/StateMenuMode.h"

// Asks the server to open a qualifying race and shows its message; "okay"
// goes on to the track selection.
class StateMenuStartQualifying : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    // The waiting box (non-modal, as the state's dialog) and the request
    // "startqualifyingmode" over the session.
    void Enter(Fm3::ModeState* previous) override;
    // The answer: the server's two message columns in "ad_messagebox", or
    // the box of the failure.
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The last answer carried an authorisation error.
    bool sessionRefused = false;
};
