#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

#include <vector>

namespace DemoData
{

// The names of the keys that have no character of their own ("key_" + the
// key's name), as the key bindings and the texts' key tokens show them.
class KeyNameTexts
{
public:
    static std::vector<ScreenText> Texts();
};

} // namespace DemoData
