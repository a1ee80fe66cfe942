#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The boxes of the race's states: the screen for a machine too slow to race,
// the pause menu, the disqualification and the replay's buttons; and the
// messages the live race's boxes show.
class RaceStateScreens
{
public:
    static void Add(ScreenFile& file);
};

} // namespace DemoData
