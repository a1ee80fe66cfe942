#pragma once

#include "engine/runtime/mode/ModeState.h"

namespace Fm3
{
class NetworkRequest;
}
class RaceLiveMode;

// Announces an online run to the game server in one request ("newgame",
// "getghost", "getfriends") and takes its credit, online time and ghost;
// with all three answers the countdown follows, otherwise the network error
// box, whose "retry" asks again and "cancel" returns to the start menu.
class StateRaceLiveNewGame : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    // Removes every racer and the queued ghosts, then sends the request.
    void Enter(Fm3::ModeState* previous) override;
    // The answer to the request; every other event goes on as usual.
    void OnEvent(Fm3::Event* event) override;
    // "cancel" and "retry" of the error box.
    bool OnCommand(Fm3::GuiElement* command) override;

    // The three answers of the request read into the mode: true when all
    // three were accepted.
    static bool AcceptAnswers(RaceLiveMode& mode, Fm3::NetworkRequest& request);
};
