#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The screens after a run: the bonus code, the national and international
// ranking of an online run, the training run against its ghost, and the
// results of the ghosts of a video.
class RaceResultScreens
{
public:
    static void Add(ScreenFile& file);
};

} // namespace DemoData
