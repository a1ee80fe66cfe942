#pragma once

#include "game/race/validation/StateRaceValidationMode.h"

#include <memory>

namespace Fm3
{
class NetworkRequest;
}

// Asks the game server for the next unchecked run of the track or the
// tournament ("getuncheckedgames") and hands what comes back to the mode.
class StateRaceGetGames : public StateRaceValidationMode
{
    FM3_DECLARE_TYPE

public:
    // Removes the racers and sends the request.
    void Enter(Fm3::ModeState* previous) override;
    // The answer: every value but the last is one run; then the next game.
    void OnEvent(Fm3::Event* event) override;

    std::shared_ptr<Fm3::NetworkRequest> request;
};
