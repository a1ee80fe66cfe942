#pragma once

#include <cstdint>
#include <vector>

namespace DemoData
{

// A white picture whose alpha is a coverage plane, as a DDS file of DXT5
// blocks with every mipmap level down to 1 x 1: drawn with the modulate
// mode, the geometry's colour shows where the coverage is.
class GlyphTexture
{
public:
    using Bytes = std::vector<std::uint8_t>;

    // The file of the coverage (width x height bytes, rows from the top).
    static Bytes Dds(const Bytes& coverage, int width, int height);

    // One level's DXT5 blocks, row by row from the top left; pixels beyond
    // the level in its last blocks count as 0.
    static Bytes EncodeLevel(const Bytes& coverage, int width, int height);
    // The level below: max(w / 2, 1) x max(h / 2, 1), each pixel the rounded
    // mean of the pixels of its 2 x 2 block that exist.
    static Bytes Halve(const Bytes& coverage, int width, int height);
    // One 8-byte alpha block for 16 values (rows of four): of the two ways
    // of the format, eight steps between the extremes or six between the
    // inner values with 0 and 255 exact, the one nearer the values.
    static void EncodeAlphaBlock(const std::uint8_t values[16], std::uint8_t block[8]);
};

} // namespace DemoData
