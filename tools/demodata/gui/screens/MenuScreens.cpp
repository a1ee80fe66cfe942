/*
 * Collects the menu area's layouts, definitions and texts in one ScreenFile that is passed from
 * page class to page class.
 */
#include "tools/demodata/gui/screens/MenuScreens.h"

#include "tools/demodata/gui/screens/menu/AppearanceScreens.h"
#include "tools/demodata/gui/screens/menu/LoginScreens.h"
#include "tools/demodata/gui/screens/menu/MainMenuScreens.h"
#include "tools/demodata/gui/screens/menu/OptionsScreens.h"
#include "tools/demodata/gui/screens/menu/RegistrationScreens.h"
#include "tools/demodata/gui/screens/menu/TrackScreens.h"

namespace DemoData
{

ScreenFile MenuScreens::File()
{
    ScreenFile file;
    // The name is both the path the file is saved under and the source in the index's include, so
    // no other area may use it.
    file.name = "gui/menu.xml";
    MainMenuScreens::Add(file);
    OptionsScreens::Add(file);
    AppearanceScreens::Add(file);
    RegistrationScreens::Add(file);
    LoginScreens::Add(file);
    TrackScreens::Add(file);
    return file;
}

} // namespace DemoData
