/*
 * Carries out device window requests through SDL calls on a borrowed window; with a null window
 * they do nothing and GetRect returns false.
 */
#include "compat/d3d9/SdlDeviceWindow.h"

#include <SDL.h>

namespace Fm3
{

void SdlDeviceWindow::Show()
{
    if (window)
        SDL_ShowWindow(window);
}

void SdlDeviceWindow::Activate()
{
    if (!window)
        return;
    SDL_RaiseWindow(window);
    SDL_SetWindowInputFocus(window);
}

bool SdlDeviceWindow::GetRect(RECT& rect)
{
    if (!window)
        return false;
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    SDL_GetWindowPosition(window, &x, &y);
    SDL_GetWindowSize(window, &w, &h);
    // Right and bottom are exclusive: 640x480 at (100, 50) gives {100, 50, 740, 530}.
    rect = RECT{x, y, x + w, y + h};
    return true;
}

void SdlDeviceWindow::Place(const RECT& rect)
{
    if (!window)
        return;
    SDL_SetWindowPosition(window, rect.left, rect.top);
    const int w = rect.right - rect.left;
    const int h = rect.bottom - rect.top;
    // An empty rectangle moves the window but keeps its size.
    if (w > 0 && h > 0)
        SDL_SetWindowSize(window, w, h);
    SDL_ShowWindow(window);
}

} // namespace Fm3
