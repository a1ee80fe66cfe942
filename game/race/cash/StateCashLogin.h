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
    // follows the opened event), a batch the server set aside is sent
    // again, an open one logs in at once, a broken one still reconnecting
    // by itself reconnects at once. A broken session that gave up (its
    // server may have lost it) is replaced by a new one.
    void Enter(Fm3::ModeState* previous) override;
    // A new session the server leaves unconfirmed for the time limit ends
    // in the retry offer.
    void Update(double frameTime) override;
    void OnEvent(Fm3::Event* event) override;
    // "cancel", "retry", "url" and "activate".
    bool OnCommand(Fm3::GuiElement* command) override;

    // The login of the active profile goes out.
    void SendLogin();
    // A new encrypted session, watched for its confirmation.
    void OpenSession(Fm3::MmxConnection* connection);

    // Application time at which the state opened a session; below 0 when
    // none is watched.
    double openingSince = -1.0;
};
