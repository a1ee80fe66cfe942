#pragma once

#include "game/race/cash/CashModeState.h"

#include <cstdint>

class CashMode;

// The paused cash race: the dialog "cash_paused" over the race while the
// online time keeps counting; "resume" (or Escape) goes back to the run or
// the start, "giveup" sends the run as it stands. A lost connection hands
// over to the bad-connection state and back without redoing the entry.
class StateCashPaused : public CashModeState
{
    FM3_DECLARE_TYPE

public:
    StateCashPaused();

    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
    // The own run's time so far and the online time.
    void Update(double frameTime) override;
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // Entered from the run (1) or from the start (0).
    std::uint8_t fromRacing;

private:
    CashMode* Cash() const;
    void Resume(CashMode& mode);
};
