#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The cash game's lobby: its three tabs (the skis, the lobby with the
// account and the recent matches, the help) and the details of a match.
class CashLobbyScreens
{
public:
    static void AddTo(ScreenFile& file);
};

} // namespace DemoData
