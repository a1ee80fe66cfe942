#pragma once

#include "engine/foundation/core/String.h"
#include "game/race/states/StateRaceReplay.h"

#include <cstdint>
#include <string>

namespace Fm3
{
class GuiDialog;
}
class CashMode;

// The replay of a past match: the two runs of "getgame" race again as
// ghosts, with the "replay" dialog (restart, pause and play, back to the
// lobby) and the camera key stepping through three views. A lost
// connection hands over to the bad-connection state and back without
// redoing the entry or the leaving.
class StateCashReplay : public StateRaceReplay
{
    FM3_DECLARE_TYPE

public:
    StateCashReplay();

    void Enter(Fm3::ModeState* previous) override;
    void Leave(Fm3::ModeState* next) override;
    // The shared replay, the radar and the camera key.
    void Update(double frameTime) override;
    void OnEvent(Fm3::Event* event) override;
    // "replay", "pause" and "game".
    bool OnCommand(Fm3::GuiElement* command) override;

    // The camera of the step: 0 the focus racer's camera mode 0, 1 and 2
    // camera mode 1 with chase mode 0 and 1.
    void ApplyCameraStep();

    Fm3::GuiDialog* GetReplayDialog() const override { return mpReplayDialog; }

    // The cash states' dialog operations (see CashModeState).
    virtual void SetText(const Fm3::String& element, const Fm3::String& textId);
    virtual void SetTextDirect(const Fm3::String& element, const std::u16string& text);
    virtual void ShowDialog(const Fm3::String& name, bool modal);
    virtual void CloseDialog();

    std::int32_t cameraKey;
    std::uint8_t cameraKeyDown;
    // 0 to 2.
    std::int32_t cameraStep;
    Fm3::GuiDialog* mpReplayDialog;

private:
    CashMode* Cash() const;
};
