#pragma once

#include "game/app/menu/StateMenuMode.h"

// The main menu: play, cash game, race video, options, help, credits, the
// web site and exit. TV mode shows in its version label.
class StateMenuMain : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    // The race type and video choice start afresh; the banners open again
    // and the menu opens, with the message box the game left for it.
    void Enter(Fm3::ModeState* previous) override;
    // TV mode switched on meanwhile shows in the version label.
    void Update(double frameTime) override;
    bool OnCommand(Fm3::GuiElement* command) override;

    // TV mode was on at the entry or has shown since.
    bool tvFlag = false;

private:
    // "tv" appended to the version label's text.
    void MarkTvMode();
};
