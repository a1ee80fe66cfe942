#pragma once

#include "game/app/menu/StateMenuMode.h"

#include <cstdint>

// Asks the server for the running tournament and offers its race.
class StateMenuStartTournament : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    // The waiting box (non-modal, as the state's dialog) and the request
    // "starttournamentmode" over the session.
    void Enter(Fm3::ModeState* previous) override;
    // The answer: the first open tournament in "ad_messagebox", else the
    // server's message in "ad_networkbox", or the box of the failure.
    void OnEvent(Fm3::Event* event) override;
    // "okay" starts the tournament race the last answer found; after an
    // answer without an open tournament it acts as "cancel".
    bool OnCommand(Fm3::GuiElement* command) override;

    // The tournament found in the server's answer.
    std::int32_t trackId = 0;
    std::int32_t weatherId = 0;
    std::int32_t tournamentId = 0;
    // The last answer found an open tournament.
    bool tournamentOpen = false;

private:
    // Reads an answered request into the dialog and the tournament; false
    // when the answer cannot be read.
    bool ReadTournament(Fm3::NetworkRequest* request, Reply& reply);
};
