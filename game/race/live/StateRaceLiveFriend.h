#pragma once

#include "engine/runtime/mode/ModeState.h"

namespace Fm3
{
class NetworkRequest;
}
class RaceLiveMode;

// Looks players up on the game server and adds or removes friends, as the
// start menu's friend action and entry say.
class StateRaceLiveFriend : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    // The request of the friend action.
    void Enter(Fm3::ModeState* previous) override;
    // The answer to the request; every other event goes on as usual.
    void OnEvent(Fm3::Event* event) override;
    // "cancel", "retry" and the players found ("name0" to "name8").
    bool OnCommand(Fm3::GuiElement* command) override;

    // The players found: the buttons "name0" to "name9" of the look-up
    // list, in order.
    static constexpr int FoundButtons = 10;

private:
    // The "setfriend" of the friend entry's name, adding (1) or removing (0).
    void SendSetFriend(RaceLiveMode& mode, int active);
    bool Accept(RaceLiveMode& mode, Fm3::NetworkRequest& request);
};
