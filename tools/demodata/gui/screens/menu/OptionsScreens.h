#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The options menu and its pages: the profile list with its list item and delete confirmation, the sound
// volumes and the key bindings.
class OptionsScreens
{
public:
    // Appends the layouts, the definitions opened by id and the texts.
    static void Add(ScreenFile& file);
};

} // namespace DemoData
