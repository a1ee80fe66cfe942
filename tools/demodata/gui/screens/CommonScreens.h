#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The layouts and texts of the loading screen and what every area shares: the texts of the start-up, the
// settings window and the key names, and the buttons' common labels ("dialog_" + the button's id).
class CommonScreens
{
public:
    static ScreenFile File();
};

} // namespace DemoData
