#include "compat/gl/SdlGlContext.h"

#include "compat/os/LeakCheckPause.h"

#include <SDL2/SDL.h>

namespace Fm3
{

void SdlGlContext::RequestPixelFormat(const GlPixelFormatRequest& request)
{
    const bool deep = request.colourBits != 16;
    SDL_GL_SetAttribute(SDL_GL_RED_SIZE, deep ? 8 : 5);
    SDL_GL_SetAttribute(SDL_GL_GREEN_SIZE, deep ? 8 : 6);
    SDL_GL_SetAttribute(SDL_GL_BLUE_SIZE, deep ? 8 : 5);
    // A window's picture is opaque: its format has no alpha bits, so what
    // the blending and the lit materials leave in the frame's alpha (0 on
    // the snow) is not kept, and a desktop that takes a window's alpha (a
    // compositor, a screenshot) cannot show what lies beneath the frame.
    SDL_GL_SetAttribute(SDL_GL_ALPHA_SIZE, 0);
    SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, request.depthBits > 0 ? request.depthBits : 0);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, request.stencilBits > 0 ? request.stencilBits : 0);
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, request.doubleBuffered ? 1 : 0);
}

std::unique_ptr<SdlGlContext> SdlGlContext::Create(SDL_Window* window, std::string& error)
{
    error.clear();
    if (!window)
    {
        error = "no window";
        return nullptr;
    }
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_COMPATIBILITY);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 2);
    SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
    // Bound alone: contexts of another platform must not be current beside it.
    ReleaseCurrent();
    SDL_GLContext context = nullptr;
    {
        LeakCheckPause driver;
        context = SDL_GL_CreateContext(window);
    }
    if (!context)
    {
        error = std::string("SDL_GL_CreateContext failed: ") + SDL_GetError();
        return nullptr;
    }
    int width = 0;
    int height = 0;
    SDL_GL_GetDrawableSize(window, &width, &height);
    std::unique_ptr<SdlGlContext> made(new SdlGlContext(window, width, height));
    made->context = context;
    made->BecameCurrent();

    auto get = [](SDL_GLattr attribute)
    {
        int value = 0;
        SDL_GL_GetAttribute(attribute, &value);
        return value;
    };
    GlPixelFormat format;
    format.redBits = get(SDL_GL_RED_SIZE);
    format.greenBits = get(SDL_GL_GREEN_SIZE);
    format.blueBits = get(SDL_GL_BLUE_SIZE);
    format.alphaBits = get(SDL_GL_ALPHA_SIZE);
    format.depthBits = get(SDL_GL_DEPTH_SIZE);
    format.stencilBits = get(SDL_GL_STENCIL_SIZE);
    format.doubleBuffered = get(SDL_GL_DOUBLEBUFFER) != 0;
    format.accelerated = get(SDL_GL_ACCELERATED_VISUAL) != 0;
    made->SetPixelFormat(format);
    return made;
}

SdlGlContext::~SdlGlContext()
{
    ReleaseIfCurrent();
    if (context)
    {
        LeakCheckPause driver;
        SDL_GL_DeleteContext(static_cast<SDL_GLContext>(context));
    }
}

GlProc SdlGlContext::GetDriverProcAddress(const char* name)
{
    return name ? reinterpret_cast<GlProc>(SDL_GL_GetProcAddress(name)) : nullptr;
}

bool SdlGlContext::SwapBuffers()
{
    SDL_GL_SwapWindow(window);
    return true;
}

bool SdlGlContext::SetSwapInterval(int interval)
{
    return GetCurrent() == this && SDL_GL_SetSwapInterval(interval) == 0;
}

int SdlGlContext::GetSwapInterval()
{
    return GetCurrent() == this ? SDL_GL_GetSwapInterval() : 0;
}

bool SdlGlContext::Activate()
{
    return SDL_GL_MakeCurrent(window, static_cast<SDL_GLContext>(context)) == 0;
}

void SdlGlContext::Deactivate()
{
    SDL_GL_MakeCurrent(window, nullptr);
}

} // namespace Fm3
