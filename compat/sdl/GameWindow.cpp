#include "compat/sdl/GameWindow.h"

#include "compat/os/LeakCheckPause.h"
#include "compat/sdl/ScreenModes.h"
#include "compat/sdl/X11ErrorFilter.h"

#include <SDL.h>
#include <cstdlib>
#include <initializer_list>

namespace Fm3
{

namespace
{

// The screen's own entry of the chosen mode (size, depth and rate), else
// the one SDL finds closest to its size and rate.
bool FindScreenMode(const ScreenMode& wanted, SDL_DisplayMode& found)
{
    ScreenMode mode;
    for (int i = 0; ScreenModes::GetMode(i, mode); ++i)
    {
        if (mode.width == wanted.width && mode.height == wanted.height && mode.bitsPerPixel == wanted.bitsPerPixel &&
            mode.refreshRate == wanted.refreshRate)
            return SDL_GetDisplayMode(0, i, &found) == 0;
    }
    SDL_DisplayMode request = {};
    request.w = wanted.width;
    request.h = wanted.height;
    request.refresh_rate = wanted.refreshRate;
    return SDL_GetClosestDisplayMode(0, &request, &found) != nullptr;
}

} // namespace

bool GameWindow::HasScreen()
{
    const char* display = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    return (display && *display) || (wayland && *wayland) || std::getenv("SDL_VIDEODRIVER");
}

bool GameWindow::StartVideo()
{
    if (SDL_WasInit(SDL_INIT_VIDEO))
        return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    if (!HasScreen())
        SDL_SetHint(SDL_HINT_VIDEODRIVER, "offscreen");
    X11ErrorFilter::Install();
    LeakCheckPause driver;
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

const char* GameWindow::GetLastError()
{
    return SDL_GetError();
}

SDL_Window* GameWindow::Create(const char* title, int width, int height, bool fullscreen, bool openGl)
{
    if (!StartVideo() || width <= 0 || height <= 0)
        return nullptr;
    Uint32 flags = SDL_WINDOW_HIDDEN;
    if (fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    if (openGl)
        flags |= SDL_WINDOW_OPENGL;
    auto make = [&]()
    {
        LeakCheckPause driver;
        return SDL_CreateWindow(fullscreen ? "" : (title ? title : ""), fullscreen ? 0 : SDL_WINDOWPOS_CENTERED,
                                fullscreen ? 0 : SDL_WINDOWPOS_CENTERED, width, height, flags);
    };
    SDL_Window* window = make();
    // SDL takes the depth bits asked for as a minimum; without such a format
    // the closest one is taken (24, then 16 bits), as the platform's own
    // choice does.
    for (int depth : {24, 16})
    {
        if (window || !openGl)
            break;
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
        window = make();
    }
    // A chosen screen mode holds while this window is shown full screen.
    ScreenMode chosen;
    SDL_DisplayMode screenMode;
    if (window && fullscreen && ScreenModes::GetFullscreenMode(chosen) && FindScreenMode(chosen, screenMode))
        SDL_SetWindowDisplayMode(window, &screenMode);
    // Typed text arrives as its characters.
    if (window)
        SDL_StartTextInput();
    return window;
}

void GameWindow::Show(SDL_Window* window)
{
    if (window)
        SDL_ShowWindow(window);
}

void GameWindow::Minimize(SDL_Window* window, bool minimize)
{
    if (!window)
        return;
    if (minimize)
        SDL_MinimizeWindow(window);
    else
        SDL_RestoreWindow(window);
}

bool GameWindow::IsShown(SDL_Window* window)
{
    return window && (SDL_GetWindowFlags(window) & SDL_WINDOW_SHOWN) != 0;
}

void GameWindow::Destroy(SDL_Window* window)
{
    if (window)
    {
        LeakCheckPause driver;
        SDL_DestroyWindow(window);
    }
}

bool GameWindow::GetWorkArea(int& left, int& top, int& right, int& bottom)
{
    SDL_Rect area;
    if (!SDL_WasInit(SDL_INIT_VIDEO) || SDL_GetDisplayUsableBounds(0, &area) != 0)
        return false;
    left = area.x;
    top = area.y;
    right = area.x + area.w;
    bottom = area.y + area.h;
    return true;
}

} // namespace Fm3
