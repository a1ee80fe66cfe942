/*
 * Builds the race area's include file in one ScreenFile, filled in place by the HUD, state, result
 * and the two start menu classes in that order, and returns it with the name the index includes.
 */
#include "tools/demodata/gui/screens/RaceScreens.h"

#include "tools/demodata/gui/screens/race/LiveStartMenuScreens.h"
#include "tools/demodata/gui/screens/race/RaceHudScreens.h"
#include "tools/demodata/gui/screens/race/RaceResultScreens.h"
#include "tools/demodata/gui/screens/race/RaceStateScreens.h"
#include "tools/demodata/gui/screens/race/VideoStartMenuScreens.h"

namespace DemoData
{

ScreenFile RaceScreens::File()
{
    ScreenFile file;
    file.name = "gui/race.xml";
    RaceHudScreens::Add(file);
    RaceStateScreens::Add(file);
    RaceResultScreens::Add(file);
    LiveStartMenuScreens::Add(file);
    VideoStartMenuScreens::Add(file);
    return file;
}

} // namespace DemoData
