#pragma once

#include "game/race/cash/CashModeState.h"

#include <cstdint>

// The lost connection to the cash-game server: the race pauses until the player gives up or it is back.
class StateCashBadConnection : public CashModeState
{
    FM3_DECLARE_TYPE

public:
    // Pauses the race (remembering whether it was paused), remembers the
    // state that was active and shows the connection box of the opening
    // kind; of the broken kind with the error when the session has given
    // up reconnecting or has ended.
    void Enter(Fm3::ModeState* previous) override;
    // Resumes the race unless it was paused on entry.
    void Leave(Fm3::ModeState* next) override;
    // The online time while a race deadline runs (the race ends when it
    // has run out); the note that the connection is back (on a new
    // session, once its login is accepted); a new session left unconfirmed
    // for the time limit shows the broken box again.
    void Update(double frameTime) override;
    void OnEvent(Fm3::Event* event) override;
    // "retry": the broken session reconnects; when it is closed, has given
    // up reconnecting by itself, or its reconnect failed as well (a server
    // that restarted has lost it), a new session logs in. "cancel" and "okay" (back to the remembered
    // state).
    bool OnCommand(Fm3::GuiElement* command) override;

    // "networkbox" for the opening kind, "networkbox_retry" (with its
    // retry) for the broken kind, also when the session ended; its cancel
    // button gives up the race or goes to the lobby, its message is the
    // error or connecting.
    void ShowConnectionBox(bool broken, bool error);

    // The state that was active before (not owned).
    Fm3::ModeState* mpPrevious = nullptr;
    std::uint8_t raceUnderWay = 0;
    std::uint8_t wasPaused = 0;
    // A "retry" asked the broken session to reconnect.
    bool reconnectTried = false;
    // A new session's login is under way.
    bool loggingIn = false;
    // Application time of a new session's open; below 0 when none is
    // watched.
    double openingSince = -1.0;
};
