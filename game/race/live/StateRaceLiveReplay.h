#pragma once

#include "game/race/states/StateRaceReplay.h"

namespace Fm3
{
class GuiDialog;
}
class RaceLiveMode;

// A replay in the live race: the run just driven (first, before its
// ghosts), a downloaded ghost, the kept training run or the ghosts chosen
// for a video. Beside the shared replay it keeps the "replay" dialog with
// pause and restart, ends a video in the result list of every racer once
// all runs have stopped, and keeps the race ads' values of the replay.
class StateRaceLiveReplay : public StateRaceReplay
{
    FM3_DECLARE_TYPE

public:
    StateRaceLiveReplay();

    // After a run: that run (a copy of racer 0's record) first, then the
    // other racers' runs; the replay, the dialog (none in video mode), the
    // start beep and, while recording, the video capture.
    void Enter(Fm3::ModeState* previous) override;
    // The recorder ended, the dialogs closed, the ad values kept under key 1.
    void Leave(Fm3::ModeState* next) override;
    // The shared replay, the radar and the result list's timer.
    void Update(double frameTime) override;
    // Stopped runs and Escape; the rest to the shared replay.
    void OnEvent(Fm3::Event* event) override;
    // "replay", "pause" and "game".
    bool OnCommand(Fm3::GuiElement* command) override;

    // Every racer's run once more from the start, "pause" enabled.
    void Restart() override;

    // The result dialog with the first five ghost rows.
    void ShowResultList();

    Fm3::GuiDialog* GetReplayDialog() const override;
    Fm3::GuiDialog* GetResultDialog() const { return mpResultDialog; }
    // The line "replay_hint" that tells, while a video's ghosts are watched
    // (not recorded), that Escape pauses and shows the replay's buttons;
    // null once they were shown or the result list came.
    Fm3::GuiDialog* GetHintDialog() const { return mpHintDialog; }

    // The result list follows this long after the last run stopped.
    static constexpr double ResultDelay = 5.0;

    Fm3::GuiDialog* mpResultDialog;
    // Seconds until the result list shows; -1 when none is pending.
    double resultTimer;

private:
    RaceLiveMode* LiveMode() const;
    // The "replay" dialog opened at the left bottom; its "replay" button
    // says "restart" when asked.
    void OpenReplayDialog(bool sayRestart);
    void CloseReplayDialog();
    void OnEscape(RaceLiveMode& mode);
    void CloseHint();

    Fm3::GuiDialog* mpHintDialog = nullptr;
    // Within the shared entry, whose restart takes the queue as it is.
    bool entering;
};
