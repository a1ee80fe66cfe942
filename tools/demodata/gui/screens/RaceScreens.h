#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The layouts and texts of the race: the HUD and its banners, the race states' boxes, the live race's start
// menu, results and replays, and the video start menu.
class RaceScreens
{
public:
    static ScreenFile File();
};

} // namespace DemoData
