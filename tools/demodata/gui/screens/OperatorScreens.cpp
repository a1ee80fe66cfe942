#include "tools/demodata/gui/screens/OperatorScreens.h"

namespace DemoData
{

ScreenFile OperatorScreens::File()
{
    ScreenFile file;
    file.name = "gui/operator.xml";
    return file;
}

} // namespace DemoData
