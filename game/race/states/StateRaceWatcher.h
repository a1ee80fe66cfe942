#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/runtime/mode/ModeState.h"

#include <cstdint>

namespace Fm3
{
class Avatar;
class GuiDialog;
} // namespace Fm3
class RaceMode;

// The base of the states that watch a run (racing and replay): the jump
// HUD's values of the followed racer, taken from its jump events. The jump
// HUD's element is kept as the state's dialog.
class StateRaceWatcher : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    StateRaceWatcher();

    // A jump event of the followed racer sets the landing time (race ms),
    // the landing byte and the length (at least 0); every other event goes
    // to ModeState::OnEvent.
    void OnEvent(Fm3::Event* event) override;

    RaceMode* GetRaceMode() const;

    // Jumps longer than this many metres are shown, after their landing for
    // this many ms.
    static constexpr double MinimumJump = 10.0;
    static constexpr int LandedShowTime = 3000;

    std::uint8_t landing;
    double jumpLength;
    int landingTime;
    Fm3::Avatar* mpFollowed;

protected:
    // The line's image of the id takes the colour unless it has it already
    // (each new tint is a new material).
    static void TintLine(Fm3::GuiDialog* line, const Fm3::String& id, const Fm3::ColorRGBA& colour);
    // No element, landing, no length, time 0, following the focus racer.
    void ResetJumpHud();
    // The jump HUD's frame: the followed racer is the focus racer again;
    // "PlayerJump" is shown in the air over a long enough jump and after its
    // landing for a while, with the length in whole metres and " m".
    void UpdateJumpHud();
};
