#pragma once

#include "compat/gl/GlProc.h"
#include "compat/gl/GlProcFilter.h"

namespace Fm3
{

// What a rendering context draws into.
enum class GlTarget
{
    Pbuffer,     // headless: an off-screen surface of the platform
    Framebuffer, // headless: a framebuffer object of the context's own, bound at creation
    Window,      // a window's back and front buffers
};

// The pixel format asked for: 16 colour bits (red 5, green 6, blue 5, no
// alpha) or 32 (8 bits each for red, green and blue, and off screen 8 for
// alpha: a window takes none, its picture is opaque), the depth and stencil
// bits, and double buffering (windows only; off-screen targets have one
// buffer). The closest format is taken: enough depth bits, then enough
// stencil bits, then the right colour bits, and no more bits than needed
// after that.
struct GlPixelFormatRequest
{
    int colourBits = 32;
    int depthBits = 24;
    int stencilBits = 8;
    bool doubleBuffered = true;
};

// The pixel format a context got. A format that the platform marks as slow
// (a fallback the driver does not accelerate) is not accelerated.
struct GlPixelFormat
{
    int redBits = 0;
    int greenBits = 0;
    int blueBits = 0;
    int alphaBits = 0;
    int depthBits = 0;
    int stencilBits = 0;
    bool doubleBuffered = false;
    bool accelerated = false;
};

// An OpenGL rendering context of the compatibility profile with the target
// it draws into. A context is current on at most one thread; each thread has
// at most one current context. A context is destroyed on the thread where it
// is current, or after it was released there. Every entry point beyond
// OpenGL 1.1 is found with GetProcAddress.
class GlContext
{
public:
    virtual ~GlContext();

    GlContext(const GlContext&) = delete;
    GlContext& operator=(const GlContext&) = delete;

    // Makes this the calling thread's current context in place of the one
    // that was. False when the platform refuses; the thread then has no
    // current context.
    bool MakeCurrent();

    // The calling thread's current context, or null.
    static GlContext* GetCurrent();

    // Leaves the calling thread without a current context.
    static void ReleaseCurrent();

    GlTarget GetTarget() const { return target; }
    const GlPixelFormat& GetPixelFormat() const { return pixelFormat; }
    int GetWidth() const { return width; }
    int GetHeight() const { return height; }

    // The address of an entry point, or null when this context does not offer
    // it. OpenGL names go through the filter (GlProcFilter) built from this
    // context's version and extension strings when first asked; the context
    // must be current then. Of the WGL names only the swap-control pair
    // resolves ("wglSwapIntervalEXT", "wglGetSwapIntervalEXT"), to functions
    // that act on the calling thread's current context.
    virtual GlProc GetProcAddress(const char* name);

    // What the driver answers for a name, without the filter: Mesa answers
    // with a stub for every name, offered or not.
    virtual GlProc GetDriverProcAddress(const char* name) = 0;

    // Shows the back buffer (windows); off-screen targets only finish their
    // drawing. False on failure.
    virtual bool SwapBuffers() = 0;

    // Frames waited for at each swap (0: none). False when the target cannot
    // change it.
    virtual bool SetSwapInterval(int interval) = 0;
    virtual int GetSwapInterval() = 0;

protected:
    GlContext(GlTarget target, int width, int height) : target(target), width(width), height(height) {}

    // Binds the context to the calling thread in the platform.
    virtual bool Activate() = 0;
    // Unbinds whatever context the platform has current on the calling thread.
    virtual void Deactivate() = 0;

    void SetPixelFormat(const GlPixelFormat& format) { pixelFormat = format; }
    void SetSize(int newWidth, int newHeight)
    {
        width = newWidth;
        height = newHeight;
    }

    // Records this as the thread's current context after a creation that
    // left it current in the platform.
    void BecameCurrent();

    // For the destructors of the kinds, before they free what the platform
    // made: unbinds this context when it is the calling thread's current one.
    void ReleaseIfCurrent();

private:
    GlTarget target;
    int width;
    int height;
    GlPixelFormat pixelFormat;
    GlProcFilter filter;
    bool filterReady = false;
};

// The stand-in of the platform's resolver: the calling thread's current
// context's GetProcAddress, null without a current context.
GlProc GetGlProcAddress(const char* name);

} // namespace Fm3
