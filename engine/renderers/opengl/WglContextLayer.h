#pragma once

#include "compat/gl/GlContext.h"

namespace Fm3
{

// What the window renderer asks of the platform to put a rendering context
// on its window: pick a pixel format for a request, read back what a format
// holds, fix the format on the window, create the context and make it
// current, swap the buffers and set the frames waited for at each swap; and
// of the window: the desktop's rectangle and moving the window so that its
// client area covers a rectangle. Formats are numbered from 1; 0 is none.
class WglContextLayer
{
public:
    virtual ~WglContextLayer();

    // The format closest to the request, or 0 when none fits.
    virtual int ChoosePixelFormat(const GlPixelFormatRequest& request) = 0;
    // The bits and flags of a format; false when the format is unknown.
    virtual bool DescribePixelFormat(int format, GlPixelFormat& description) = 0;
    virtual bool SetPixelFormat(int format) = 0;
    virtual bool CreateContext() = 0;
    virtual bool MakeCurrent() = 0;
    virtual bool SwapBuffers() = 0;
    // False when the platform cannot change the interval.
    virtual bool SetSwapInterval(int interval) = 0;

    // The rectangle of the display the window is on, in screen pixels.
    virtual bool GetDesktopRectangle(int& x, int& y, int& width, int& height) = 0;
    // Puts the window's client area at (x, y) of the screen with that size.
    virtual bool PlaceWindow(int x, int y, int width, int height) = 0;
};

} // namespace Fm3
