#pragma once

#include "game/app/menu/MenuSkierPreview.h"
#include "game/app/menu/StateMenuMode.h"

#include <cstdint>

namespace Fm3
{
class GuiHUD;
} // namespace Fm3

// Track and weather for a training or qualifying race, with the turning
// skier of the active profile beside them. Only the tracks whose scene is
// installed can be chosen.
class StateMenuTrackSelection : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    // The page with its banner; the stored track is checked against the
    // installed ones (the first available one when it is not), the track
    // and weather buttons selected, and the skier built.
    void Enter(Fm3::ModeState* previous) override;
    // The preview: a finished skier is shown and animated, the skier turns.
    void Update(double frameTime) override;
    // Releases the preview; closes the banner, the box and the page.
    void Leave(Fm3::ModeState* next) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // The preview of the profile's skier in the model element "skier".
    MenuSkierPreview preview;
    MenuSkierPreview::Look look;
    Fm3::GuiHUD* mpBanner = nullptr;
    // The box of the track-unavailable message; null when none is open.
    Fm3::GuiElement* mpBox = nullptr;
};
