/*
 * Passes the mode queries and changes of FmFullscreen on to ScreenModes, converting between
 * DisplayMode and ScreenMode field by field.
 */
#include "engine/platform/display/SdlDisplayDriver.h"

#include "compat/sdl/ScreenModes.h"

namespace Fm3
{

bool SdlDisplayDriver::GetMode(int index, DisplayMode& mode)
{
    ScreenMode screen;
    // Past the last mode the caller's mode is left unchanged.
    if (!ScreenModes::GetMode(index, screen))
        return false;
    mode.width = screen.width;
    mode.height = screen.height;
    mode.fullscreen = 1;
    mode.colorDepth = screen.bitsPerPixel;
    mode.refreshRate = screen.refreshRate;
    return true;
}

int SdlDisplayDriver::ChangeMode(const DisplayMode& mode)
{
    ScreenMode screen;
    screen.width = mode.width;
    screen.height = mode.height;
    screen.bitsPerPixel = mode.colorDepth;
    screen.refreshRate = mode.refreshRate;
    ScreenModes::SetFullscreenMode(screen);
    // With 0 in every case, FmFullscreen::SetMode reports success for each listed mode.
    return 0;
}

SdlDisplayDriver& SdlDisplayDriver::Instance()
{
    // Created on the first call and kept until the program ends.
    static SdlDisplayDriver driver;
    return driver;
}

} // namespace Fm3
