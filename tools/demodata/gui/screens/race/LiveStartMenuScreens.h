#pragma once

#include "tools/demodata/gui/screens/ScreenFile.h"

namespace DemoData
{

// The live race's start menu: its pages (track, skis, ghost online and in
// training, friends, music), the confirmation of deleting the training run,
// the players a friend search found, and the texts the pages show by name:
// the ghost modes, their help and the tracks' descriptions.
class LiveStartMenuScreens
{
public:
    static void Add(ScreenFile& file);
};

} // namespace DemoData
