#pragma once

#include "game/race/cash/CashModeState.h"

// Logs the player out and goes back to the menu.
class StateCashLogout : public CashModeState
{
    FM3_DECLARE_TYPE

public:
    // Sends the logout; connecting shows.
    void Enter(Fm3::ModeState* previous) override;
    // The logout's reply closes the connection, the closed connection
    // returns to the menu.
    void OnEvent(Fm3::Event* event) override;
    // "cancel" (the connection ends, back to the menu) and "retry".
    bool OnCommand(Fm3::GuiElement* command) override;
};
