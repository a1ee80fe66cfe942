#include "tools/demodata/gui/screens/MenuScreens.h"

namespace DemoData
{

ScreenFile MenuScreens::File()
{
    ScreenFile file;
    file.name = "gui/menu.xml";
    return file;
}

} // namespace DemoData
