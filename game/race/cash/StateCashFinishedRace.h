#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "game/race/cash/CashModeState.h"

#include <cstdint>
#include <string>

class CashMode;

// Sends the own run to the cash-game server with "finishedrace": whether
// it reached the finish, its final time, its faults and its race-data text.
// Each successful reply adds its message; the result pages follow. A lost
// connection only offers to retry: "retry" reconnects a broken session
// (whose missed packets then go out again); when the session is closed, or
// its reconnect failed as well, a new session logs in and the same four
// values go out again in a new command (the server answers a repeated
// result as the first). "cancel" gives the result up.
class StateCashFinishedRace : public CashModeState
{
    FM3_DECLARE_TYPE

public:
    StateCashFinishedRace();

    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
    // A new session left unconfirmed for the time limit: the retry offer.
    void Update(double frameTime) override;
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // A new command of the kept values, added to the batch and sent.
    void Send();

    // The messages of the successful replies.
    Fm3::Array<std::u16string> messages;
    // The values of the run as sent.
    std::uint8_t finished;
    std::int32_t time;
    std::int32_t crashes;
    Fm3::String data;
    // A "retry" asked the broken session to reconnect.
    bool reconnectTried = false;
    // Application time of a new session's open; below 0 when none is
    // watched.
    double openingSince = -1.0;

private:
    CashMode* Cash() const;
    // "networkbox" with the text id as its message.
    void ShowNetworkBox(const char* textId);
};
