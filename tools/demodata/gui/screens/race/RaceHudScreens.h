#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The race's HUD elements: the name lines of the player and the ghost, the
// speed, the radar, the jump length, the developer's track position, the
// online time and the easter egg's message, and the banners behind the menus
// and at the finish. The race mode places every layout element at the bottom
// right, the radar at the top left and the jump in the middle: those HUDs are
// as wide as the screen and put their content where it belongs.
class RaceHudScreens
{
public:
    static void Add(ScreenFile& file);
};

} // namespace DemoData
