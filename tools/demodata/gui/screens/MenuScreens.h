#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The layouts and texts of the menus: the main menu and its pages, options, profiles, registration, login,
// track selection and the skier's appearance.
class MenuScreens
{
public:
    static ScreenFile File();
};

} // namespace DemoData
