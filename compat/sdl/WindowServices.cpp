/*
 * Puts a few desktop requests to SDL and keeps no state of its own. The pointer calls do nothing
 * until SDL's video has been initialised, while a warning also needs a driver other than the
 * offscreen and dummy ones. On X11 a warning goes to the program's own box first, and to SDL's box
 * if that one could not open.
 */
#include "compat/sdl/WindowServices.h"

#include "compat/sdl/X11MessageBox.h"

#include <SDL.h>
#include <SDL_syswm.h>
#include <cstring>

namespace Fm3
{

bool WindowServices::HasDisplay()
{
    if (!SDL_WasInit(SDL_INIT_VIDEO))
        return false;
    const char* driver = SDL_GetCurrentVideoDriver();
    return driver && std::strcmp(driver, "offscreen") != 0 && std::strcmp(driver, "dummy") != 0;
}

bool WindowServices::ShowWarning(SDL_Window* owner, const char* caption, const char* text)
{
    if (!HasDisplay())
        return false;
    // On X our own box: SDL's needs helpers or server fonts that a plain X
    // server lacks, and says nothing of why it failed.
    if (std::strcmp(SDL_GetCurrentVideoDriver(), "x11") == 0)
    {
        unsigned long ownerWindow = 0;
        SDL_SysWMinfo info;
        SDL_VERSION(&info.version);
        if (owner && SDL_GetWindowWMInfo(owner, &info) && info.subsystem == SDL_SYSWM_X11)
            ownerWindow = static_cast<unsigned long>(info.info.x11.window);
        // Show gives the id of the chosen button, here 0 for OK, or -1 when the box could not
        // open; -1 falls through to SDL's box.
        if (X11MessageBox::Show(caption ? caption : "", text ? text : "", {{0, "OK"}}, 0, 0, ownerWindow) >= 0)
            return true;
    }
    return SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption ? caption : "", text ? text : "", owner) == 0;
}

void WindowServices::ShowCursor(bool visible)
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        SDL_ShowCursor(visible ? SDL_ENABLE : SDL_DISABLE);
}

void WindowServices::WarpPointer(SDL_Window* window, int x, int y)
{
    if (window && SDL_WasInit(SDL_INIT_VIDEO))
        SDL_WarpMouseInWindow(window, x, y);
}

bool WindowServices::GetClientSize(SDL_Window* window, int& width, int& height)
{
    if (!window)
        return false;
    SDL_GetWindowSize(window, &width, &height);
    return true;
}

} // namespace Fm3
