#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/runtime/app/GhostList.h"
#include "engine/runtime/mode/ModeState.h"

#include <memory>
#include <string>

namespace Fm3
{
class NetworkRequest;
}
class RaceLiveMode;

// Sends a finished online run to the game server in one request with the
// queries for the next run: the run with its timing sums, the rankings, a
// new game, the next ghost and the friends. The answers give the bonus code
// and the advertising texts, the two ranking lists (kept here for the result
// screen after the state is left), the next credit and online window and
// the pending ghost. "cancel" of the error box returns to the start menu,
// "retry" sends everything again.
class StateRaceLiveSendGame : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    StateRaceLiveSendGame();

    // The request of the own skier's run; the pending ghost is let go.
    void Enter(Fm3::ModeState* previous) override;
    // The answer; a rejected credit ends the online window before the box.
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The five answers read; true when all five were accepted (the state
    // has moved on to the result then).
    bool Accept(Fm3::NetworkRequest& request);

    // The advertising texts, the two rankings and the bonus code of the last
    // answer.
    Fm3::Array<std::u16string> texts;
    Fm3::Array<Fm3::GhostListEntry> nationalRows;
    Fm3::Array<Fm3::GhostListEntry> internationalRows;
    std::u16string bonusCode;

private:
    RaceLiveMode* LiveMode() const;
    std::shared_ptr<Fm3::NetworkRequest> BuildRequest(RaceLiveMode& mode);
};
