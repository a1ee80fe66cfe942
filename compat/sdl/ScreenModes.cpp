/*
 * Lists the modes of one display through SDL and keeps one full-screen choice in process-wide
 * variables. The choice is a flag plus a mode: setting writes both, clearing resets both, and
 * reading goes by the flag alone.
 */
#include "compat/sdl/ScreenModes.h"

#include "compat/sdl/GameWindow.h"

#include <SDL.h>

namespace Fm3
{

namespace
{

bool chosen = false;
ScreenMode chosenMode;

} // namespace

bool ScreenModes::GetMode(int index, ScreenMode& mode)
{
    // A negative index returns before video is started; the SDL queries below need it running.
    if (index < 0 || !GameWindow::StartVideo())
        return false;
    const int count = SDL_GetNumDisplayModes(0);
    if (count < 0 || index >= count)
        return false;
    SDL_DisplayMode sdlMode;
    if (SDL_GetDisplayMode(0, index, &sdlMode) != 0)
        return false;
    mode.width = sdlMode.w;
    mode.height = sdlMode.h;
    // A 24-bit colour in 4 bytes is what the game calls 32 bits.
    int bits = static_cast<int>(SDL_BITSPERPIXEL(sdlMode.format));
    if (bits == 24 && SDL_BYTESPERPIXEL(sdlMode.format) == 4)
        bits = 32;
    mode.bitsPerPixel = bits;
    mode.refreshRate = sdlMode.refresh_rate;
    return true;
}

void ScreenModes::SetFullscreenMode(const ScreenMode& mode)
{
    chosenMode = mode;
    chosen = true;
}

bool ScreenModes::GetFullscreenMode(ScreenMode& mode)
{
    // With no choice made, the caller's mode stays as it was.
    if (chosen)
        mode = chosenMode;
    return chosen;
}

void ScreenModes::ClearFullscreenMode()
{
    chosen = false;
    chosenMode = ScreenMode();
}

} // namespace Fm3
