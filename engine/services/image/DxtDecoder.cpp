/*
 * Unpacks blocks of 4 x 4 pixels into plain rows. ExpandLevel walks a level block by block,
 * decodes each into a small buffer through the function for its format, and copies the part that
 * lies inside the level to its place. Both block functions share the colour decoding and differ in
 * pixel stride, in the three-colour mode and in the alpha block. Nothing is kept between calls.
 */
#include "engine/services/image/DxtDecoder.h"

#include "engine/foundation/core/SystemCalls.h"

#include <algorithm>
#include <cstring>

namespace Fm3
{

namespace
{
// The low bits stay zero, so full white 0xFFFF becomes 248, 252, 248 rather than 255.
void Widen(unsigned colour, unsigned* rgb)
{
    rgb[0] = ((colour >> 11) & 0x1F) << 3;
    rgb[1] = ((colour >> 5) & 0x3F) << 2;
    rgb[2] = (colour & 0x1F) << 3;
}

// The four colours of a colour block, and each pixel's colour into out with
// the given stride.
void DecodeColours(const std::uint8_t* block, std::uint8_t* out, int stride, bool allowThreeColour)
{
    const unsigned c0 = block[0] | (block[1] << 8);
    const unsigned c1 = block[2] | (block[3] << 8);
    unsigned colours[4][3];
    Widen(c0, colours[0]);
    Widen(c1, colours[1]);
    for (int c = 0; c < 3; ++c)
    {
        // The order of the two stored colours selects the mode. With channel values 248 and 0 the
        // first mode gives 165 and 82 between them; the other gives 124 and then black. DXT5
        // blocks use the first mode whatever the order.
        if (c0 > c1 || !allowThreeColour)
        {
            colours[2][c] = (2 * colours[0][c] + colours[1][c]) / 3;
            colours[3][c] = (colours[0][c] + 2 * colours[1][c]) / 3;
        }
        else
        {
            colours[2][c] = (colours[0][c] + colours[1][c]) / 2;
            colours[3][c] = 0;
        }
    }
    for (int row = 0; row < 4; ++row)
    {
        const unsigned indices = block[4 + row];
        for (int column = 0; column < 4; ++column)
        {
            // Two bits a pixel, the leftmost in the lowest bits: a row byte of 0xE4 gives indices
            // 0, 1, 2, 3.
            const unsigned index = (indices >> (2 * column)) & 3;
            std::uint8_t* pixel = out + (row * 4 + column) * stride;
            for (int c = 0; c < 3; ++c)
                pixel[c] = static_cast<std::uint8_t>(colours[index][c]);
        }
    }
}
} // namespace

void DxtDecoder::DecodeDxt1Block(const std::uint8_t* block, std::uint8_t* rgb)
{
    DecodeColours(block, rgb, 3, true);
}

void DxtDecoder::DecodeDxt5Block(const std::uint8_t* block, std::uint8_t* rgba)
{
    DecodeColours(block + 8, rgba, 4, false);
    const unsigned a0 = block[0];
    const unsigned a1 = block[1];
    unsigned alphas[8] = {a0, a1, 0, 0, 0, 0, 0, 0};
    if (a0 > a1)
    {
        // Six steps between the ends: 255 and 0 give 218 first and 36 last.
        for (unsigned k = 1; k <= 6; ++k)
            alphas[1 + k] = ((7 - k) * a0 + k * a1) / 7;
    }
    else
    {
        // Four steps only: 0 and 100 give 20, 40, 60, 80, and the last two entries are fixed at 0
        // and 255.
        for (unsigned k = 1; k <= 4; ++k)
            alphas[1 + k] = ((5 - k) * a0 + k * a1) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
    // The 3-bit indices cross byte borders (pixel 5 takes bits 15 to 17), so the six bytes are
    // joined into one number first.
    std::uint64_t bits = 0;
    for (int i = 0; i < 6; ++i)
        bits |= static_cast<std::uint64_t>(block[2 + i]) << (8 * i);
    for (int pixel = 0; pixel < 16; ++pixel)
        rgba[pixel * 4 + 3] = static_cast<std::uint8_t>(alphas[(bits >> (3 * pixel)) & 7]);
}

std::uint8_t* DxtDecoder::ExpandLevel(const std::uint8_t* blocks, int width, int height, bool dxt5)
{
    // The raised width is also the row length of the result, which a caller cropping a smaller
    // level must step by.
    width = std::max(width, 4);
    height = std::max(height, 4);
    const int bytesPerPixel = dxt5 ? 4 : 3;
    const int blockBytes = dxt5 ? 16 : 8;
    const int blocksAcross = (width + 3) / 4;
    const int blocksDown = (height + 3) / 4;
    auto* out = static_cast<std::uint8_t*>(
        SystemCalls::Allocate(static_cast<std::size_t>(width) * height * bytesPerPixel));
    if (!out)
        return nullptr;
    std::uint8_t decoded[16 * 4];
    for (int by = 0; by < blocksDown; ++by)
    {
        for (int bx = 0; bx < blocksAcross; ++bx)
        {
            const std::uint8_t* block = blocks + (static_cast<std::size_t>(by) * blocksAcross + bx) * blockBytes;
            if (dxt5)
                DecodeDxt5Block(block, decoded);
            else
                DecodeDxt1Block(block, decoded);
            for (int row = 0; row < 4 && by * 4 + row < height; ++row)
            {
                // Blocks at the right edge may stick out: at width 6 the second block gives only 2
                // columns.
                const int columns = std::min(4, width - bx * 4);
                std::memcpy(out + ((static_cast<std::size_t>(by) * 4 + row) * width + bx * 4) * bytesPerPixel,
                            decoded + row * 4 * bytesPerPixel, static_cast<std::size_t>(columns) * bytesPerPixel);
            }
        }
    }
    return out;
}

} // namespace Fm3
