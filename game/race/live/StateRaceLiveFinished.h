#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/runtime/mode/ModeState.h"

#include <cstdint>

namespace Fm3
{
class GuiDialog;
class GuiElement;
} // namespace Fm3
class RaceLiveMode;
class StateRaceLiveSendGame;

// The result of a finished run, page by page: page 0 keeps the finish in
// view for a few seconds (Escape skips it), then one page per advertising
// text of the sent run (the bonus code first), then the result list: the
// national or international ranking online, the run against the ghost in
// training. From there the player restarts, watches the replay or goes back
// to the start menu.
class StateRaceLiveFinished : public Fm3::ModeState
{
    FM3_DECLARE_TYPE

public:
    // Seconds the finish stays in view.
    static constexpr double FinishPause = 5.0;
    // Rows of the result list.
    static constexpr int ResultRows = 10;
    // A ranking row shows its percent from this rank on.
    static constexpr int PercentFromRank = 9;

    StateRaceLiveFinished();

    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
    void Update(double frameTime) override;
    void OnEvent(Fm3::Event* event) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The page's dialogs replace those of the shown page (flipped out when
    // the page changes).
    void ShowPage(int n);
    // The next page; after the last the start menu.
    void NextPage();

    // Whether the own skier's row comes first in the training result: fewer
    // missed gates, else with as many the own skier when the ghost has no
    // time or the own time is lower.
    static bool OwnSkierFirst(int ownMissed, int ownTime, int ghostMissed, int ghostTime);

    int GetPage() const { return page; }
    int GetPageCount() const { return pageCount; }
    const Fm3::Array<Fm3::GuiElement*>& GetPageDialogs() const { return pageDialogs; }

    double pauseTimer;
    // The state the run was sent from; null in training.
    StateRaceLiveSendGame* mpSendState;
    std::int32_t page;
    std::int32_t pageCount;
    // Every dialog opened for the shown page (not owned).
    Fm3::Array<Fm3::GuiElement*> pageDialogs;
    // The international ranking is shown.
    bool international;

private:
    RaceLiveMode* LiveMode() const;
    bool HasBonusPage() const;
    void ShowAdvertising(int n);
    void ShowTrainingResult(RaceLiveMode& mode);
    void ShowRanking(RaceLiveMode& mode, bool animate);
    // The pending ghost becomes the next run's ghost.
    void TakeOverPendingGhost(RaceLiveMode& mode);
    // The two training rows from the profiles' kept runs, whatever their
    // status.
    void RebuildTrainingRows(RaceLiveMode& mode);
};
