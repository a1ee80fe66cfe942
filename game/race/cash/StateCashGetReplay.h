#pragma once

#include "engine/foundation/core/String.h"
#include "game/race/cash/CashModeState.h"

class CashMode;

// Fetches the two runs of the selected past match with "getgame" for its
// replay; a reply without both runs shows the error and starts nothing.
class StateCashGetReplay : public CashModeState
{
    FM3_DECLARE_TYPE

public:
    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The race-data texts of the own run and the opponent's.
    Fm3::String data0;
    Fm3::String data1;

private:
    CashMode* Cash() const;
};
