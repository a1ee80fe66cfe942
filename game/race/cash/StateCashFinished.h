#pragma once

#include "engine/foundation/core/Array.h"
#include "game/race/cash/CashModeState.h"

#include <cstdint>

namespace Fm3
{
class Avatar;
class GuiDialog;
} // namespace Fm3
class CashMode;
class StateCashFinishedRace;

// The result pages of a cash race: every message of the server but the last
// in a message box of its own, then the result dialog with the last message
// and the two runs ranked by their finish times; "okay" or "next" turns the
// page, after the last one the lobby follows.
class StateCashFinished : public CashModeState
{
    FM3_DECLARE_TYPE

public:
    StateCashFinished();

    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
    // Page 0 turns to the next at the first update.
    void Update(double frameTime) override;
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The pages opened before closed; page k below the number of messages
    // shows message k - 1 in "messagebox", a later one the result dialog.
    void ShowPage(int k);
    // The next page; after the last one the lobby.
    void NextPage();
    // Whether the opponent ranks before the own run: a time of 0 did not
    // reach the finish.
    static bool OpponentFirst(int ownTime, int opponentTime);

    double pageTimer;
    std::int32_t page;
    std::int32_t messageCount;
    StateCashFinishedRace* mpSource; // not owned
    Fm3::Array<Fm3::GuiDialog*> pageDialogs;

private:
    CashMode* Cash() const;
    void ClosePages();
    void FillResult(CashMode& mode, Fm3::GuiDialog& dialog);
};
