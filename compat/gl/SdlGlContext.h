#pragma once

#include "compat/gl/GlContext.h"

#include <memory>
#include <string>

struct SDL_Window;

namespace Fm3
{

// A context drawing into a window of SDL2. SDL fixes a window's pixel format
// when it makes the window, so the format is asked for (RequestPixelFormat)
// before the window is made with SDL_WINDOW_OPENGL; the context then gets
// what the window has. A window's format has no alpha bits: its picture is
// opaque whatever alpha the frame leaves, with no work for it at each frame.
// The window stays the caller's and must outlive the context.
class SdlGlContext final : public GlContext
{
public:
    // The pixel format of the OpenGL windows made from now on, without alpha
    // bits.
    static void RequestPixelFormat(const GlPixelFormatRequest& request);

    // Makes a context of OpenGL 2.1 or later in the compatibility profile for
    // the window and makes it current on the calling thread. Null on failure,
    // with the reason in error.
    static std::unique_ptr<SdlGlContext> Create(SDL_Window* window, std::string& error);

    ~SdlGlContext() override;

    GlProc GetDriverProcAddress(const char* name) override;
    bool SwapBuffers() override;
    bool SetSwapInterval(int interval) override;
    int GetSwapInterval() override;

protected:
    bool Activate() override;
    void Deactivate() override;

private:
    SdlGlContext(SDL_Window* window, int width, int height)
        : GlContext(GlTarget::Window, width, height), window(window)
    {
    }

    SDL_Window* window;
    void* context = nullptr;
};

} // namespace Fm3
