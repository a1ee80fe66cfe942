#pragma once

#include "engine/runtime/mode/ModeState.h"

namespace Fm3
{
class NetworkRequest;
}
class RaceLiveMode;

// Fetches the ghost that the player's ghost settings select ("getghost")
// and replays it; a ghost that is missing, does not decode or is of another
// race type gives the box "message_noghost", whose "retry" asks again and
// "cancel" returns to the start menu.
class StateRaceLiveGetReplay : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    // Sends the request; without a login the error box opens at once.
    void Enter(Fm3::ModeState* previous) override;
    // The answer to the request; every other event goes on as usual.
    void OnEvent(Fm3::Event* event) override;
    // "cancel" and "retry" of the boxes.
    bool OnCommand(Fm3::GuiElement* command) override;

    // The answer read into the mode: false when it does not parse. A ghost
    // of the mode's race type becomes the only queued run and the replay
    // follows; otherwise the state shows "message_noghost".
    bool AcceptAnswer(RaceLiveMode& mode, Fm3::NetworkRequest& request);
};
