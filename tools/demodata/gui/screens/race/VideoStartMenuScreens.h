#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The start menu of a race made for a video: its pages (help, ghosts,
// camera) and the names of the cameras and qualities it lists.
class VideoStartMenuScreens
{
public:
    static void Add(ScreenFile& file);
};

} // namespace DemoData
