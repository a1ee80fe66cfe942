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
// connection only offers to retry: "retry" sends the same four values again
// in a new command (the connection deletes a command with its batch, so
// none is kept), reopening a closed connection first; "cancel" gives the
// result up.
class StateCashFinishedRace : public CashModeState
{
    FM3_DECLARE_TYPE

public:
    StateCashFinishedRace();

    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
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

private:
    CashMode* Cash() const;
    // "networkbox" with the text id as its message.
    void ShowNetworkBox(const char* textId);
};
