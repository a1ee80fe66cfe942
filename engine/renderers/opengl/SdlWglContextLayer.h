#pragma once

#include "compat/gl/SdlGlContext.h"
#include "engine/renderers/opengl/WglContextLayer.h"

#include <memory>

struct SDL_Window;

namespace Fm3
{

// The window renderer's platform layer on an SDL2 window made for OpenGL.
// SDL knows one format per window, number 1: the one last asked for, which
// SDL fixes when it makes the window (the window's maker asks for the same
// request first) and takes again when the context is made. SDL counts its
// software rasteriser as accelerated; MarkSoftware makes the format a
// software one. The window stays the caller's and must outlive the layer.
class SdlWglContextLayer final : public WglContextLayer
{
public:
    explicit SdlWglContextLayer(SDL_Window* window);
    ~SdlWglContextLayer() override;

    void MarkSoftware(bool software) { softwareOnly = software; }

    int ChoosePixelFormat(const GlPixelFormatRequest& request) override;
    bool DescribePixelFormat(int format, GlPixelFormat& description) override;
    bool SetPixelFormat(int format) override;
    bool CreateContext() override;
    bool MakeCurrent() override;
    bool SwapBuffers() override;
    bool SetSwapInterval(int interval) override;
    bool GetDesktopRectangle(int& x, int& y, int& width, int& height) override;
    bool PlaceWindow(int x, int y, int width, int height) override;

    // The context once made, else null.
    SdlGlContext* GetContext() const { return context.get(); }

private:
    SDL_Window* window;
    GlPixelFormatRequest chosen;
    bool formatChosen = false;
    bool formatSet = false;
    bool softwareOnly = false;
    std::unique_ptr<SdlGlContext> context;
};

} // namespace Fm3
