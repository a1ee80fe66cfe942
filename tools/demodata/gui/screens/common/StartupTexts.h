#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

#include <vector>

namespace DemoData
{

// The texts the platform shows before and beside the GUI: the start-up
// settings window ("startup_" + word, its options and their values), the
// insufficient-system message, the box of a minimised game and the loading
// screen's hints. The settings window and the minimised game's box draw
// only printable ASCII, so their German texts spell umlauts out.
class StartupTexts
{
public:
    static std::vector<ScreenText> Texts();
};

} // namespace DemoData
