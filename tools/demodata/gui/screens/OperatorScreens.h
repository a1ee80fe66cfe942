#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The layouts and texts of the operator and cash-game modes: the TV mode, the benchmark and the cash game's
// lobby, races, results and boxes.
class OperatorScreens
{
public:
    static ScreenFile File();
};

} // namespace DemoData
