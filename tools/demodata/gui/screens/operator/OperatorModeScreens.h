#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The screens of the operator's own modes: the TV mode's menu and the
// benchmark's progress display.
class OperatorModeScreens
{
public:
    static void AddTo(ScreenFile& file);
};

} // namespace DemoData
