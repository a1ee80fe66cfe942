#pragma once

#include "game/race/cash/CashModeState.h"

// Connects to the cash-game server and logs the player in.
class StateCashLogin : public CashModeState
{
    FM3_DECLARE_TYPE

public:
    // The text the activation dialog shows for the gaming platform's site.
    static constexpr const char16_t* PlatformSiteText = u"www.example.com";

    // Connecting shows; a closed connection opens encrypted (the login
    // follows the opened event), a bad one is sent again, an open one
    // logs in at once.
    void Enter(Fm3::ModeState* previous) override;
    void OnEvent(Fm3::Event* event) override;
    // "cancel", "retry", "url" and "activate".
    bool OnCommand(Fm3::GuiElement* command) override;

    // The login of the active profile goes out.
    void SendLogin();
};
