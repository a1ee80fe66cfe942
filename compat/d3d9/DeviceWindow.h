#pragma once

#include "compat/d3d9/D3d9Types.h"

struct SDL_Window;

namespace Fm3
{

// The window a Direct3D device presents into, with the few window calls the
// renderer makes around a reset: show it, bring it to the front with the
// input focus, read its rectangle and put it back at a saved one.
class DeviceWindow
{
public:
    virtual ~DeviceWindow();

    virtual void Show() = 0;
    // To the foreground, with the keyboard focus.
    virtual void Activate() = 0;
    // The outer rectangle in screen coordinates; false when it cannot be
    // read.
    virtual bool GetRect(RECT& rect) = 0;
    // Moves and sizes the window to the rectangle, keeps its place in the
    // stacking order and shows it.
    virtual void Place(const RECT& rect) = 0;
    // The SDL window behind it, for a device that draws into it; null for a
    // window of no screen.
    virtual SDL_Window* GetSdlWindow() { return nullptr; }
};

} // namespace Fm3
