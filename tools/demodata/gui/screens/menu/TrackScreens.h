#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The track selections for races and for video export, their banner, and the boxes of the race start.
class TrackScreens
{
public:
    // Appends the layouts, the definitions opened by id and the texts.
    static void Add(ScreenFile& file);
};

} // namespace DemoData
