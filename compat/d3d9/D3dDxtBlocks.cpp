/*
 * Converts single DXT blocks by way of small palettes that the encoder and decoder build with the
 * same functions, so the encoder measures its error against the very values the decoder will
 * produce. The colour half is shared by the three formats; DXT3 and DXT5 put eight bytes of alpha
 * before it. The order of a block's two end points selects the palette mode, so it carries meaning
 * and must survive any change.
 */
#include "compat/d3d9/D3dDxtBlocks.h"

#include <cstring>

namespace Fm3
{

namespace
{

// Repeats the top bits of each channel in the freed low bits, so full scale stays full: 31 becomes
// 248 | 7 = 255, and 0 stays 0.
void Expand565(unsigned value, int rgb[3])
{
    const unsigned r = value >> 11 & 31;
    const unsigned g = value >> 5 & 63;
    const unsigned b = value & 31;
    rgb[0] = static_cast<int>(r << 3 | r >> 2);
    rgb[1] = static_cast<int>(g << 2 | g >> 4);
    rgb[2] = static_cast<int>(b << 3 | b >> 2);
}

// Rounds to the nearest step instead of cutting bits off: 128 in red gives (3968 + 127) / 255 =
// 16.
unsigned Pack565(const std::uint8_t* rgb)
{
    return static_cast<unsigned>((rgb[0] * 31 + 127) / 255) << 11 | static_cast<unsigned>((rgb[1] * 63 + 127) / 255) << 5 |
           static_cast<unsigned>((rgb[2] * 31 + 127) / 255);
}

// The four entries of a colour block; threeColours: the mode of DXT1 with
// transparent black as the fourth entry.
void Palette(unsigned c0, unsigned c1, bool fourColours, int palette[4][4])
{
    Expand565(c0, palette[0]);
    Expand565(c1, palette[1]);
    palette[0][3] = palette[1][3] = 255;
    for (int c = 0; c < 3; ++c)
    {
        if (fourColours)
        {
            palette[2][c] = (2 * palette[0][c] + palette[1][c]) / 3;
            palette[3][c] = (palette[0][c] + 2 * palette[1][c]) / 3;
        }
        else
        {
            palette[2][c] = (palette[0][c] + palette[1][c]) / 2;
            palette[3][c] = 0;
        }
    }
    palette[2][3] = 255;
    palette[3][3] = fourColours ? 255 : 0;
}

void DecodeColours(const std::uint8_t* block, bool dxt1, std::uint8_t rgba[64])
{
    const unsigned c0 = block[0] | static_cast<unsigned>(block[1]) << 8;
    const unsigned c1 = block[2] | static_cast<unsigned>(block[3]) << 8;
    int palette[4][4];
    // Only DXT1 reads a mode from the order of the end points; the other formats have four colours
    // whatever the order.
    Palette(c0, c1, !dxt1 || c0 > c1, palette);
    for (int i = 0; i < 16; ++i)
    {
        // Two bits a pixel, lowest first, one byte a row: pixel 5 takes bits 2 and 3 of block[5].
        const int index = block[4 + i / 4] >> (2 * (i % 4)) & 3;
        for (int c = 0; c < 4; ++c)
            rgba[i * 4 + c] = static_cast<std::uint8_t>(palette[index][c]);
    }
}

void EncodeColours(const std::uint8_t rgba[64], bool dxt1, std::uint8_t* block)
{
    bool transparent = false;
    int darkest = 0;
    int brightest = 0;
    int low = 1 << 30;
    int high = -1;
    for (int i = 0; i < 16; ++i)
    {
        const std::uint8_t* p = rgba + i * 4;
        // Transparent pixels must not pull the end points, since their colour is lost. If all 16
        // are skipped, both ends stay at pixel 0 and every pixel takes entry 3.
        if (dxt1 && p[3] < 128)
        {
            transparent = true;
            continue;
        }
        const int luma = 2 * p[0] + 5 * p[1] + p[2];
        if (luma < low)
        {
            low = luma;
            darkest = i;
        }
        if (luma > high)
        {
            high = luma;
            brightest = i;
        }
    }
    unsigned c0 = Pack565(rgba + brightest * 4);
    unsigned c1 = Pack565(rgba + darkest * 4);
    bool fourColours = true;
    if (transparent)
    {
        // c0 <= c1 selects the mode with transparent black.
        if (c0 > c1)
        {
            const unsigned swap = c0;
            c0 = c1;
            c1 = swap;
        }
        fourColours = false;
    }
    else if (c0 < c1)
    {
        const unsigned swap = c0;
        c0 = c1;
        c1 = swap;
    }
    else if (c0 == c1)
    {
        // Equal ends make DXT1 decode with three colours, so the palette here has to match.
        fourColours = !dxt1;
    }
    int palette[4][4];
    Palette(c0, c1, fourColours, palette);
    block[0] = static_cast<std::uint8_t>(c0);
    block[1] = static_cast<std::uint8_t>(c0 >> 8);
    block[2] = static_cast<std::uint8_t>(c1);
    block[3] = static_cast<std::uint8_t>(c1 >> 8);
    std::memset(block + 4, 0, 4);
    for (int i = 0; i < 16; ++i)
    {
        const std::uint8_t* p = rgba + i * 4;
        int best = 0;
        if (transparent && p[3] < 128)
        {
            best = 3;
        }
        else
        {
            int bestDistance = 1 << 30;
            // In the three-colour mode entry 3 is left out, or a dark opaque pixel could become
            // transparent.
            for (int k = 0; k < (fourColours ? 4 : 3); ++k)
            {
                int distance = 0;
                for (int c = 0; c < 3; ++c)
                    distance += (p[c] - palette[k][c]) * (p[c] - palette[k][c]);
                if (distance < bestDistance)
                {
                    bestDistance = distance;
                    best = k;
                }
            }
        }
        block[4 + i / 4] = static_cast<std::uint8_t>(block[4 + i / 4] | best << (2 * (i % 4)));
    }
}

// With a0 > a1 six steps lie between the ends: 255 and 0 give 218, 182, 145, 109, 72, 36.
// Otherwise there are four steps, and the last two entries are fixed at 0 and 255.
void AlphaPalette(int a0, int a1, int alphas[8])
{
    alphas[0] = a0;
    alphas[1] = a1;
    if (a0 > a1)
    {
        for (int k = 1; k < 7; ++k)
            alphas[k + 1] = ((7 - k) * a0 + k * a1) / 7;
    }
    else
    {
        for (int k = 1; k < 5; ++k)
            alphas[k + 1] = ((5 - k) * a0 + k * a1) / 5;
        alphas[6] = 0;
        alphas[7] = 255;
    }
}

} // namespace

void D3dDxtBlocks::Decode(D3DFORMAT format, const std::uint8_t* block, std::uint8_t rgba[64])
{
    if (format == D3DFMT_DXT1)
    {
        DecodeColours(block, true, rgba);
        return;
    }
    // Runs before the alpha is read because it writes 255 into every alpha byte, which the code
    // below replaces.
    DecodeColours(block + 8, false, rgba);
    if (format == D3DFMT_DXT3)
    {
        for (int i = 0; i < 16; ++i)
        {
            const int nibble = block[i / 2] >> (4 * (i % 2)) & 15;
            // Times 17 spreads 0 to 15 over 0 to 255 exactly.
            rgba[i * 4 + 3] = static_cast<std::uint8_t>(nibble * 17);
        }
        return;
    }
    int alphas[8];
    AlphaPalette(block[0], block[1], alphas);
    // The 3-bit indices cross byte borders, so the six bytes are joined first: pixel 5 uses bits
    // 15 to 17, from two bytes.
    std::uint64_t bits = 0;
    for (int b = 0; b < 6; ++b)
        bits |= static_cast<std::uint64_t>(block[2 + b]) << (8 * b);
    for (int i = 0; i < 16; ++i)
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(alphas[bits >> (3 * i) & 7]);
}

void D3dDxtBlocks::Encode(D3DFORMAT format, const std::uint8_t rgba[64], std::uint8_t* block)
{
    if (format == D3DFMT_DXT1)
    {
        EncodeColours(rgba, true, block);
        return;
    }
    EncodeColours(rgba, false, block + 8);
    if (format == D3DFMT_DXT3)
    {
        // Cleared because the nibbles are combined into the bytes with a bitwise or.
        std::memset(block, 0, 8);
        for (int i = 0; i < 16; ++i)
            block[i / 2] = static_cast<std::uint8_t>(block[i / 2] | ((rgba[i * 4 + 3] * 15 + 127) / 255) << (4 * (i % 2)));
        return;
    }
    int a0 = 0;
    int a1 = 255;
    for (int i = 0; i < 16; ++i)
    {
        const int a = rgba[i * 4 + 3];
        a0 = a > a0 ? a : a0;
        a1 = a < a1 ? a : a1;
    }
    // Eight entries between the extremes; a flat block has a0 == a1 and
    // every index 0.
    int alphas[8];
    AlphaPalette(a0, a1, alphas);
    block[0] = static_cast<std::uint8_t>(a0);
    block[1] = static_cast<std::uint8_t>(a1);
    std::uint64_t bits = 0;
    for (int i = 0; i < 16; ++i)
    {
        const int a = rgba[i * 4 + 3];
        int best = 0;
        int bestDistance = 1 << 30;
        for (int k = 0; k < 8; ++k)
        {
            const int distance = (a - alphas[k]) * (a - alphas[k]);
            if (distance < bestDistance)
            {
                bestDistance = distance;
                best = k;
            }
        }
        bits |= static_cast<std::uint64_t>(best) << (3 * i);
    }
    for (int b = 0; b < 6; ++b)
        block[2 + b] = static_cast<std::uint8_t>(bits >> (8 * b));
}

} // namespace Fm3
