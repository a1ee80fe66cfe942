#pragma once

#include "compat/d3d9/D3d9Types.h"

#include <cstdint>

namespace Fm3
{

// One 4 x 4 block of DXT1, DXT3 or DXT5 to and from 16 pixels of 8-bit red,
// green, blue and alpha (row by row). DXT1 blocks with a pixel of alpha
// below 128 are written in the mode with a transparent black entry; colour
// end points are the darkest and brightest pixel, each pixel takes the
// nearest entry.
class D3dDxtBlocks
{
public:
    static void Decode(D3DFORMAT format, const std::uint8_t* block, std::uint8_t rgba[64]);
    static void Encode(D3DFORMAT format, const std::uint8_t rgba[64], std::uint8_t* block);
};

} // namespace Fm3
