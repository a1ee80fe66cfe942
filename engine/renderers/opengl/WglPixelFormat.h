#pragma once

#include "compat/gl/GlContext.h"
#include "engine/scene/render/RendererSettings.h"

namespace Fm3
{

// The pixel format the window renderer asks for, read from the renderer
// settings block: colour (1 gives 16 bits, anything else 32), depth buffer
// (0 none, 1 16 bits, 2 24, 3 32, anything else 16), stencil (1 gives 8 bits,
// anything else none) and buffering (1 double-buffered, anything else single).
class WglPixelFormat
{
public:
    static GlPixelFormatRequest Request(const RendererSettings& settings);

    // The indices of the four values in the block.
    static constexpr int ColourIndex = 0;
    static constexpr int DepthIndex = 1;
    static constexpr int StencilIndex = 2;
    static constexpr int BufferingIndex = 3;
};

} // namespace Fm3
