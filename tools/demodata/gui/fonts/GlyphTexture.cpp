/*
 * Turns an 8-bit coverage picture into a DXT5 texture that is white throughout and carries the
 * coverage as alpha. Dds encodes the full picture, then halves and encodes again down to one
 * pixel. Each level is cut into 4 x 4 blocks, and each block tries two alpha palettes and keeps
 * the one with the smaller squared error.
 */
#include "tools/demodata/gui/fonts/GlyphTexture.h"

#include "tools/demodata/media/PictureFiles.h"

#include <algorithm>
#include <cstdlib>

namespace DemoData
{

namespace
{

// The eight alphas a block with these end points stands for, as the
// decoder computes them (truncating means).
void AlphaPalette(int a0, int a1, int palette[8])
{
    palette[0] = a0;
    palette[1] = a1;
    // The order of the end points selects the mode. 255 and 0 give six means between them,
    // starting with 218; 100 and 200 give 120, 140, 160 and 180, with 0 and 255 as fixed extras.
    if (a0 > a1)
    {
        for (int k = 1; k <= 6; ++k)
            palette[1 + k] = ((7 - k) * a0 + k * a1) / 7;
    }
    else
    {
        for (int k = 1; k <= 4; ++k)
            palette[1 + k] = ((5 - k) * a0 + k * a1) / 5;
        palette[6] = 0;
        palette[7] = 255;
    }
}

// The nearest palette entry of each value packed in 3-bit fields, and the
// summed squared error.
std::uint64_t NearestAlphas(const std::uint8_t values[16], const int palette[8], long& error)
{
    std::uint64_t bits = 0;
    error = 0;
    for (int pixel = 0; pixel < 16; ++pixel)
    {
        int best = 0;
        // One more than the largest possible distance, so the first entry is always taken; on a
        // tie the lower index stays.
        int bestDistance = 256;
        for (int i = 0; i < 8; ++i)
        {
            const int distance = std::abs(palette[i] - values[pixel]);
            if (distance < bestDistance)
            {
                best = i;
                bestDistance = distance;
            }
        }
        // Pixel 0 sits in the lowest three bits; the sixteen fields fill 48 bits.
        bits |= static_cast<std::uint64_t>(best) << (3 * pixel);
        error += static_cast<long>(bestDistance) * bestDistance;
    }
    return bits;
}

} // namespace

// Compares a palette spanning all the values with one spanning only those strictly between 0 and
// 255. The second suits glyph edges: for a block of 0, 128 and 255, the full span offers 145 as
// the nearest to 128, an error of 17 * 17 = 289, while the inner palette holds all three exactly.
void GlyphTexture::EncodeAlphaBlock(const std::uint8_t values[16], std::uint8_t block[8])
{
    int low = 255;
    int high = 0;
    int innerLow = 255;
    int innerHigh = 0;
    for (int pixel = 0; pixel < 16; ++pixel)
    {
        low = std::min<int>(low, values[pixel]);
        high = std::max<int>(high, values[pixel]);
        if (values[pixel] != 0 && values[pixel] != 255)
        {
            innerLow = std::min<int>(innerLow, values[pixel]);
            innerHigh = std::max<int>(innerHigh, values[pixel]);
        }
    }
    // No value lies in between. End points 0 and 0 still give a palette with both 0 and 255, so
    // such a block is stored without loss.
    if (innerLow > innerHigh)
        innerLow = innerHigh = 0;
    // Eight steps need the first end point above the second.
    int spread[8];
    // In a block of one value the end points are equal, which selects the other mode, but entry 0
    // is still that value exactly.
    AlphaPalette(high, high > low ? low : high, spread);
    int inner[8];
    AlphaPalette(innerLow, innerHigh, inner);
    long spreadError = 0;
    long innerError = 0;
    const std::uint64_t spreadBits = NearestAlphas(values, spread, spreadError);
    const std::uint64_t innerBits = NearestAlphas(values, inner, innerError);
    const bool useInner = innerError < spreadError;
    // The end points must be stored in the order their palette was computed with, since the
    // decoder chooses the mode from it.
    block[0] = static_cast<std::uint8_t>(useInner ? innerLow : high);
    block[1] = static_cast<std::uint8_t>(useInner ? innerHigh : (high > low ? low : high));
    const std::uint64_t bits = useInner ? innerBits : spreadBits;
    // The 48 index bits follow the end points, lowest byte first.
    for (int i = 0; i < 6; ++i)
        block[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

GlyphTexture::Bytes GlyphTexture::EncodeLevel(const Bytes& coverage, int width, int height)
{
    Bytes out;
    // Rounded up, so a level of 1 x 1 still gets a whole block.
    const int across = (width + 3) / 4;
    const int down = (height + 3) / 4;
    out.reserve(static_cast<std::size_t>(across) * static_cast<std::size_t>(down) * 16);
    for (int by = 0; by < down; ++by)
    {
        for (int bx = 0; bx < across; ++bx)
        {
            // Pixels beyond the picture's edge stay 0, transparent.
            std::uint8_t values[16] = {};
            for (int row = 0; row < 4; ++row)
            {
                for (int column = 0; column < 4; ++column)
                {
                    const int x = bx * 4 + column;
                    const int y = by * 4 + row;
                    if (x < width && y < height)
                        values[row * 4 + column] =
                            coverage[static_cast<std::size_t>(y) * static_cast<std::size_t>(width) +
                                     static_cast<std::size_t>(x)];
                }
            }
            std::uint8_t alpha[8];
            EncodeAlphaBlock(values, alpha);
            out.insert(out.end(), alpha, alpha + 8);
            // The colour block: both end points white, every pixel the first.
            out.insert(out.end(), {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 0});
        }
    }
    return out;
}

GlyphTexture::Bytes GlyphTexture::Halve(const Bytes& coverage, int width, int height)
{
    // A side stops at 1 while the other goes on shrinking. An odd side rounds down: of 9 rows, the
    // ninth enters no mean.
    const int w = std::max(width / 2, 1);
    const int h = std::max(height / 2, 1);
    Bytes out(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            int sum = 0;
            int count = 0;
            for (int dy = 0; dy < 2; ++dy)
            {
                for (int dx = 0; dx < 2; ++dx)
                {
                    const int sx = 2 * x + dx;
                    const int sy = 2 * y + dy;
                    // Matters when a side is already 1: the second sample falls outside, and the
                    // mean is taken over those left. The first sample is always inside, so count
                    // is never 0.
                    if (sx < width && sy < height)
                    {
                        sum += coverage[static_cast<std::size_t>(sy) * static_cast<std::size_t>(width) +
                                        static_cast<std::size_t>(sx)];
                        ++count;
                    }
                }
            }
            // Half the count is added to round to nearest: 255, 255, 0 and 0 give 512 / 4 = 128.
            out[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) + static_cast<std::size_t>(x)] =
                static_cast<std::uint8_t>((sum + count / 2) / count);
        }
    }
    return out;
}

GlyphTexture::Bytes GlyphTexture::Dds(const Bytes& coverage, int width, int height)
{
    std::vector<Bytes> levels;
    // Each level is halved from plain coverage, not from encoded blocks, so compression errors do
    // not pass down the chain.
    Bytes level = coverage;
    int w = width;
    int h = height;
    // The 1 x 1 level is encoded before the loop ends; a picture of 1024 x 288 yields 11 levels.
    while (true)
    {
        levels.push_back(EncodeLevel(level, w, h));
        if (w == 1 && h == 1)
            break;
        level = Halve(level, w, h);
        w = std::max(w / 2, 1);
        h = std::max(h / 2, 1);
    }
    return WriteDds("DXT5", width, height, static_cast<int>(levels.size()), levels);
}

} // namespace DemoData
