#pragma once

#include <cstdint>

namespace Fm3
{

// Expands S3TC blocks into plain pixels. Colours widen from 5:6:5 by
// shifting alone; intermediate colours and alphas are truncating integer
// means.
class DxtDecoder
{
public:
    // One 8-byte colour block into 16 pixels of R, G, B, rows of four.
    static void DecodeDxt1Block(const std::uint8_t* block, std::uint8_t* rgb);
    // One 16-byte block (alpha block, then colour block) into 16 pixels of
    // R, G, B, A.
    static void DecodeDxt5Block(const std::uint8_t* block, std::uint8_t* rgba);
    // A whole level of width x height (each side raised to at least 4) into
    // a buffer from SystemCalls::Allocate of that many pixels, 3 bytes a
    // pixel for DXT1 and 4 for DXT5 (dxt5 true). The source holds the
    // blocks row by row from the top left.
    static std::uint8_t* ExpandLevel(const std::uint8_t* blocks, int width, int height, bool dxt5);
};

} // namespace Fm3
