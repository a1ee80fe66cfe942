#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The cash game's boxes and race screens: the opponent question, the
// account and activation boxes, the pause and result dialogs, the stake in
// the race HUD, and the messages the cash states show in the shared boxes.
class CashBoxScreens
{
public:
    static void AddTo(ScreenFile& file);
};

} // namespace DemoData
