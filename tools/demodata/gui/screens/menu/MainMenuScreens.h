#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The main menu and the pages it opens without the server: play menu, help, credits, the exit screen with
// and without its banner, and the updater prompt's text.
class MainMenuScreens
{
public:
    // Appends the layouts, the definitions opened by id and the texts.
    static void Add(ScreenFile& file);
};

} // namespace DemoData
