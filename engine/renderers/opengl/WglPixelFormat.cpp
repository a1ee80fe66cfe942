/*
 * Translates four numbers of the settings block into a pixel format request, with a fallback for
 * values outside the known ones.
 */
#include "engine/renderers/opengl/WglPixelFormat.h"

namespace Fm3
{

GlPixelFormatRequest WglPixelFormat::Request(const RendererSettings& settings)
{
    GlPixelFormatRequest request;
    request.colourBits = settings.value[ColourIndex] == 1 ? 16 : 32;
    switch (settings.value[DepthIndex])
    {
    case 0:
        request.depthBits = 0;
        break;
    case 2:
        request.depthBits = 24;
        break;
    case 3:
        request.depthBits = 32;
        break;
    // The value 1 arrives here together with unknown ones, so a setting of 7 also asks for 16
    // bits.
    default:
        request.depthBits = 16;
        break;
    }
    request.stencilBits = settings.value[StencilIndex] == 1 ? 8 : 0;
    request.doubleBuffered = settings.value[BufferingIndex] == 1;
    return request;
}

} // namespace Fm3
