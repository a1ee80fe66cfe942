#pragma once

#include "game/race/cash/CashModeState.h"

#include <cstdint>
#include <string>

class CashCmdConfirmGame;

// Asks the cash-game server for a game, lets the player accept the opponent and confirms it.
class StateCashAcquireGame : public CashModeState
{
    FM3_DECLARE_TYPE

public:
    // Where the acquisition stands.
    enum Step : std::int32_t
    {
        // acquiregame sent, its reply awaited
        Requested = 1,
        // accepted: the "gameavailable" push is awaited
        Searching = 2,
        // an opponent was offered, the player is asked
        Offered = 3,
        // confirmgame sent, its reply awaited
        Confirming = 4,
        // no opponent at the moment
        NoOpponent = 6,
        // the account cannot play (error 200 or 202)
        AccountInvalid = 7,
        // a network error ended the attempt
        Failed = 8,
    };

    // Sends the request for the profile's ante, the game mode and the
    // acquisition id; connecting shows.
    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
    void OnEvent(Fm3::Event* event) override;
    // "yes", "no", "cancel", "retry", "url" and "okay".
    bool OnCommand(Fm3::GuiElement* command) override;

    // The confirmed game: hash, deadline and the opponent's run.
    void SetUpGame(const CashCmdConfirmGame& reply);
    // The host of an address as the account dialog shows it: without a
    // leading "http://", cut at the first "/" and then at the first ":".
    static std::u16string HostLabel(const std::u16string& url);

    std::int32_t step = Requested;
    // The acquiregame reply's "alternative".
    std::u16string alternative;
};
