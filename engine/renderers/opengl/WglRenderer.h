#pragma once

#include "engine/renderers/opengl/OpenGLRenderer.h"
#include "engine/renderers/opengl/WglContextLayer.h"

#include <memory>

struct SDL_Window;

namespace Fm3
{

// The OpenGL renderer on the game window: puts a context with the pixel
// format of the settings on the window (through the platform layer), loads
// the entry points, turns off the wait for the vertical retrace, builds the
// system font (font 0) and loaded fonts as display lists of our bitmap
// glyphs, shows frames by swapping the buffers and moves the window between
// windowed and full-screen placement. The ready flag tells whether
// construction got that far; a construction that stopped logs why and keeps
// what it made until the destructor frees it. Main thread only; the context
// stays current there for the renderer's life.
class WglRenderer : public OpenGLRenderer
{
public:
    // The window must be made for OpenGL with the settings' format asked for
    // first. A pixel format of 0 lets the renderer choose one (and load the
    // entry points); the frame loop always passes 0. Takes the texture
    // manager for good.
    WglRenderer(SDL_Window* window, const RendererSettings& settings, int width, int height,
                TextureManager* manager, int pixelFormat);
    ~WglRenderer() override;

    // Flips the full-screen flag and moves the window: full screen covers
    // the desktop with the client area (the size drawn stays); windowed goes
    // back to the saved size at the screen's top-left corner. The result of
    // the move.
    bool ToggleFullscreen() override;
    void DisplayBackBuffer() override;
    // Our bitmap glyphs: the face is not looked at, the height picks the
    // nearest of the two sizes, bold draws each glyph twice, italic is not
    // drawn. The new font's index, or -1 when no display lists are left.
    int LoadFont(const char* face, int height, bool bold, bool italic) override;

    WglContextLayer& GetContextLayer() { return *layer; }
    int GetWindowedWidth() const { return windowedWidth; }
    int GetWindowedHeight() const { return windowedHeight; }

protected:
    // Construction through the layer given (the window's own, or a test's).
    WglRenderer(std::unique_ptr<WglContextLayer> layer, const RendererSettings& settings, int width, int height,
                TextureManager* manager, int pixelFormat);

private:
    void Construct(int pixelFormat);
    // A font of 95 lists from character 32 on; its index, or -1.
    int BuildFont(int height, bool bold);

    std::unique_ptr<WglContextLayer> layer;
    bool contextMade;
    int windowedWidth;
    int windowedHeight;
};

} // namespace Fm3
