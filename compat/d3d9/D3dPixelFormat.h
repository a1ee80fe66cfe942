#pragma once

#include "compat/d3d9/D3d9Types.h"

#include <cstdint>

namespace Fm3
{

// The memory layout of the pixel formats of the Direct3D stand-in, and the
// conversion of one pixel to and from 8-bit red, green, blue and alpha.
// Formats are named from the most significant bit down and stored little
// endian: D3DFMT_A8R8G8B8 keeps blue, green, red, alpha in that byte order,
// D3DFMT_A8B8G8R8 red, green, blue, alpha; D3DFMT_R8G8B8 blue, green, red.
// The compressed formats hold blocks of 4 x 4 pixels.
class D3dPixelFormat
{
public:
    // Bytes of one pixel; 0 for compressed and unknown formats.
    static int BytesPerPixel(D3DFORMAT format);
    // Bytes of one 4 x 4 block of a compressed format; 0 for the others.
    static int BytesPerBlock(D3DFORMAT format);
    static bool IsCompressed(D3DFORMAT format) { return BytesPerBlock(format) != 0; }
    // Whether surfaces of the format can be made at all.
    static bool IsKnown(D3DFORMAT format) { return BytesPerPixel(format) != 0 || IsCompressed(format); }
    // Bytes of one row of pixels (of blocks for a compressed format).
    static int RowPitch(D3DFORMAT format, int width);
    // Rows of the surface: the height, or the rows of blocks.
    static int RowCount(D3DFORMAT format, int height);

    // False for a format that is compressed or unknown. Channels a format
    // lacks read as 255 (alpha) or 0; 5- and 6-bit channels are widened by
    // repeating their high bits.
    static bool Read(D3DFORMAT format, const std::uint8_t* pixel, std::uint8_t rgba[4]);
    static bool Write(D3DFORMAT format, std::uint8_t* pixel, const std::uint8_t rgba[4]);
};

} // namespace Fm3
