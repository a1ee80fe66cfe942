#pragma once

#include <cstdint>

namespace Fm3
{

// The frame-buffer settings of a renderer or render target, ten 32-bit values
// copied as a whole:
//   0 colour (1 = 16-bit, else 32-bit)   1 depth (0 none, 1 16, 2 24, 3 32 bits)
//   2 stencil (1 = 8-bit, else none)     3 buffering (1 = double-buffered)
//   4 multisampling (0, 1 two, 2 four)   5 render targets: 2 no mipmaps, 1 mipmaps
//   6 fullscreen  7 refresh rate  8 width  9 height (the window's record)
struct RendererSettings
{
    std::int32_t value[10] = {};
};

static_assert(sizeof(RendererSettings) == 40);

} // namespace Fm3
