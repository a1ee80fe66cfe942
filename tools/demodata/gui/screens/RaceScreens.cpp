#include "tools/demodata/gui/screens/RaceScreens.h"

namespace DemoData
{

ScreenFile RaceScreens::File()
{
    ScreenFile file;
    file.name = "gui/race.xml";
    return file;
}

} // namespace DemoData
