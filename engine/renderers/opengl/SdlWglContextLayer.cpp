/*
 * Takes an SDL window through the steps from a pixel format request to a current context. The
 * order is enforced by state: ChoosePixelFormat stores the request, SetPixelFormat needs that
 * choice, and CreateContext needs the format set and no context yet. Swapping, making current and
 * the swap interval are forwarded to the context and give false while there is none. The two
 * methods that deal with the window's placement need only the window.
 */
#include "engine/renderers/opengl/SdlWglContextLayer.h"

#include "engine/foundation/log/Log.h"

#include <SDL2/SDL.h>
#include <string>

namespace Fm3
{

SdlWglContextLayer::SdlWglContextLayer(SDL_Window* window) : window(window) {}

SdlWglContextLayer::~SdlWglContextLayer() = default;

int SdlWglContextLayer::ChoosePixelFormat(const GlPixelFormatRequest& request)
{
    if (!window || (SDL_GetWindowFlags(window) & SDL_WINDOW_OPENGL) == 0)
        return 0;
    chosen = request;
    formatChosen = true;
    return 1;
}

bool SdlWglContextLayer::DescribePixelFormat(int format, GlPixelFormat& description)
{
    if (format != 1 || !formatChosen)
        return false;
    // The description is derived from the stored request, not read back from SDL: 16 colour bits
    // become 5-6-5 without alpha, any other value 8 bits for each channel.
    const bool deep = chosen.colourBits != 16;
    description.redBits = deep ? 8 : 5;
    description.greenBits = deep ? 8 : 6;
    description.blueBits = deep ? 8 : 5;
    description.alphaBits = deep ? 8 : 0;
    description.depthBits = chosen.depthBits;
    description.stencilBits = chosen.stencilBits;
    description.doubleBuffered = chosen.doubleBuffered;
    description.accelerated = !softwareOnly;
    return true;
}

bool SdlWglContextLayer::SetPixelFormat(int format)
{
    // The format can be set once for each layer; a second call gives false even for the same
    // number.
    if (format != 1 || !formatChosen || formatSet)
        return false;
    SdlGlContext::RequestPixelFormat(chosen);
    formatSet = true;
    return true;
}

bool SdlWglContextLayer::CreateContext()
{
    if (!formatSet || context)
        return false;
    std::string error;
    context = SdlGlContext::Create(window, error);
    // The window's maker takes the closest format with fewer depth bits when
    // none has enough (24, then 16); the context must ask for the same.
    for (int depth = chosen.depthBits; !context && depth > 16;)
    {
        // A request for 32 bits retries with 24 and then 16, one for 24 retries with 16 alone, and
        // one for 16 or fewer gets no retry.
        depth = depth > 24 ? 24 : 16;
        SDL_GL_SetAttribute(SDL_GL_DEPTH_SIZE, depth);
        context = SdlGlContext::Create(window, error);
    }
    // Checked after the retries, so a context made with fewer depth bits logs no error here.
    if (!context)
        Log::Error("%s", error.c_str());
    return context != nullptr;
}

bool SdlWglContextLayer::MakeCurrent()
{
    return context && context->MakeCurrent();
}

bool SdlWglContextLayer::SwapBuffers()
{
    return context && context->SwapBuffers();
}

bool SdlWglContextLayer::SetSwapInterval(int interval)
{
    return context && context->SetSwapInterval(interval);
}

bool SdlWglContextLayer::GetDesktopRectangle(int& x, int& y, int& width, int& height)
{
    if (!window)
        return false;
    const int display = SDL_GetWindowDisplayIndex(window);
    SDL_Rect bounds;
    // SDL reports a failed display lookup as a negative index, which must not reach the bounds
    // query. The outputs are written only once both calls have succeeded.
    if (display < 0 || SDL_GetDisplayBounds(display, &bounds) != 0)
        return false;
    x = bounds.x;
    y = bounds.y;
    width = bounds.w;
    height = bounds.h;
    return true;
}

bool SdlWglContextLayer::PlaceWindow(int x, int y, int width, int height)
{
    if (!window || width <= 0 || height <= 0)
        return false;
    // SDL's sizes and positions are those of the client area already.
    SDL_SetWindowSize(window, width, height);
    SDL_SetWindowPosition(window, x, y);
    return true;
}

} // namespace Fm3
