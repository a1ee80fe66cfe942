/*
 * Brings up OpenGL on a window and keeps the context, fonts and window placement together for the
 * renderer's life. Both constructors end in Construct, which binds the context first because the
 * entry points, the font's display lists and the initial state all need a current one. The
 * contextMade flag records that the binding worked and guards the GL calls made later. Frames and
 * window moves go through the layer.
 */
#include "engine/renderers/opengl/WglRenderer.h"

#include "compat/sdl/BitmapFont.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/GlGlyphLists.h"
#include "engine/renderers/opengl/SdlWglContextLayer.h"
#include "engine/renderers/opengl/WglContextBinding.h"
#include "engine/renderers/opengl/WglContextLayer.h"

#include <GL/gl.h>

namespace Fm3
{

WglRenderer::WglRenderer(SDL_Window* window, const RendererSettings& settings, int width, int height,
                         TextureManager* manager, int pixelFormat)
    : WglRenderer(std::make_unique<SdlWglContextLayer>(window), settings, width, height, manager, pixelFormat)
{
}

WglRenderer::WglRenderer(std::unique_ptr<WglContextLayer> contextLayer, const RendererSettings& settings, int width,
                         int height, TextureManager* manager, int pixelFormat)
    : OpenGLRenderer(settings, width, height, manager), layer(std::move(contextLayer)), contextMade(false),
      windowedWidth(width), windowedHeight(height)
{
    Construct(pixelFormat);
}

void WglRenderer::Construct(int pixelFormat)
{
    if (!layer || !WglContextBinding::Bind(*layer, settings, pixelFormat))
        return;
    contextMade = true;
    if (pixelFormat == 0)
    {
        LoadGlExtensions();
        LoadWglExtensions();
    }
    // The pointer is null where the entry point is not available, and the swap interval is then
    // left as it is.
    if (Wgl::wglSwapIntervalEXT)
        Wgl::wglSwapIntervalEXT(0);
    BuildFont(BitmapFont::GetLineHeight(BitmapFont::Small), false);
    InitializeState();
    deviceReady = 1;
}

WglRenderer::~WglRenderer()
{
    // The lists go while the context is still there; then the context with
    // the layer.
    if (contextMade)
        DeleteFonts();
    layer.reset();
}

bool WglRenderer::ToggleFullscreen()
{
    // The base class goes first, since the branch below acts on the flag as it stands after the
    // change.
    Renderer::ToggleFullscreen();
    // Waits until the GL commands already issued are complete before the window is moved or
    // resized.
    if (contextMade)
        glFinish();
    if (fullscreen)
    {
        // Saved on the way into full screen, so that the way back restores the size in use just
        // before.
        windowedWidth = width;
        windowedHeight = height;
        int x = 0;
        int y = 0;
        int w = 0;
        int h = 0;
        if (!layer->GetDesktopRectangle(x, y, w, h))
            return false;
        return layer->PlaceWindow(x, y, w, h);
    }
    width = windowedWidth;
    height = windowedHeight;
    return layer->PlaceWindow(0, 0, width, height);
}

void WglRenderer::DisplayBackBuffer()
{
    if (contextMade)
        layer->SwapBuffers();
}

int WglRenderer::LoadFont(const char*, int height, bool bold, bool)
{
    if (!contextMade)
        return -1;
    return BuildFont(height, bold);
}

int WglRenderer::BuildFont(int height, bool bold)
{
    const GLuint first = glGenLists(GlGlyphLists::ListCount);
    // glGenLists gives 0 when it cannot reserve the block; reading the error clears it, so a later
    // check does not pick it up.
    if (first == 0)
    {
        glGetError();
        return -1;
    }
    GlGlyphLists::Build(first, GlGlyphLists::NearestSize(height), bold);
    return AddFont(first, GlGlyphLists::ListCount);
}

} // namespace Fm3
