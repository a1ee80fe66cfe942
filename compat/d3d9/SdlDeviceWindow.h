#pragma once

#include "compat/d3d9/DeviceWindow.h"

namespace Fm3
{

// A device window over an SDL window, which stays the caller's and must
// outlive this object.
class SdlDeviceWindow final : public DeviceWindow
{
public:
    explicit SdlDeviceWindow(SDL_Window* window) : window(window) {}

    void Show() override;
    void Activate() override;
    bool GetRect(RECT& rect) override;
    void Place(const RECT& rect) override;
    SDL_Window* GetSdlWindow() override { return window; }

private:
    SDL_Window* window;
};

} // namespace Fm3
