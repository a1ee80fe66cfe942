#pragma once

#include "game/app/menu/StateMenuMode.h"

namespace Fm3
{
class GuiText;
}

// The credits scroll up once within their own area of the page, the title
// and "back" staying put; their end, "back" or any key back to the main
// menu.
class StateMenuCredits : public StateMenuMode
{
    FM3_DECLARE_TYPE

public:
    // The time the credits take to scroll through their area, line by line.
    static constexpr double ScrollTime = 30.0;

    // Opens the credits page, the text's first lines in its area.
    void Enter(Fm3::ModeState* previous) override;
    // Moves the text up a line at a time; back to the main menu once the
    // last line has left the area.
    void Update(double frameTime) override;
    // A key released (any device but the mouse) ends the credits.
    void OnEvent(Fm3::Event* event) override;
    // Every command, handled or not, goes on to the mode afterwards.
    bool OnCommand(Fm3::GuiElement* command) override;

private:
    // The current application time; 0 without an application.
    static double Now();

    Fm3::GuiText* mpText = nullptr;
    double startTime = 0.0;
};
