#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The login page and the box that asks for a new version before a cash game.
class LoginScreens
{
public:
    // Appends the layouts, the definitions opened by id and the texts.
    static void Add(ScreenFile& file);
};

} // namespace DemoData
