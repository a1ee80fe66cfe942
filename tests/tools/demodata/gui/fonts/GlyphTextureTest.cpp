#include "tools/demodata/gui/fonts/GlyphTexture.h"

#include "engine/services/image/DxtDecoder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace
{

// The block as the engine expands it: each value and its decoded alpha.
std::vector<int> DecodedAlphas(const std::uint8_t values[16])
{
    std::uint8_t block[16] = {};
    DemoData::GlyphTexture::EncodeAlphaBlock(values, block);
    std::uint8_t rgba[64];
    Fm3::DxtDecoder::DecodeDxt5Block(block, rgba);
    std::vector<int> alphas;
    for (int pixel = 0; pixel < 16; ++pixel)
        alphas.push_back(rgba[pixel * 4 + 3]);
    return alphas;
}

// An alpha block, as the engine's decoder reads it back, keeps full and
// empty coverage exact and the edges of a glyph near their values.
TEST(GlyphTexture, AlphaBlocksDecodeNearTheirCoverage)
{
    struct Case
    {
        const char* name;
        std::vector<int> values;
        int tolerance;
    };
    const Case cases[] = {
        {"empty", std::vector<int>(16, 0), 0},
        {"full", std::vector<int>(16, 255), 0},
        {"one grey value", std::vector<int>(16, 93), 0},
        {"a hard edge", {0, 0, 255, 255, 0, 0, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255}, 0},
        {"an antialiased edge between empty and full",
         {0, 40, 200, 255, 0, 60, 220, 255, 0, 80, 240, 255, 0, 100, 250, 255},
         21},
        {"a ramp without the extremes",
         {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120, 130, 140, 150, 160},
         11},
        {"the extremes with one value",
         {0, 255, 0, 255, 128, 128, 128, 128, 0, 0, 0, 0, 255, 255, 255, 255},
         0},
    };
    for (const Case& test : cases)
    {
        std::uint8_t values[16];
        for (int i = 0; i < 16; ++i)
            values[i] = static_cast<std::uint8_t>(test.values[static_cast<std::size_t>(i)]);
        const std::vector<int> alphas = DecodedAlphas(values);
        for (int i = 0; i < 16; ++i)
        {
            const int value = values[i];
            if (value == 0 || value == 255)
                EXPECT_EQ(alphas[static_cast<std::size_t>(i)], value) << test.name << " pixel " << i;
            else
                EXPECT_LE(std::abs(alphas[static_cast<std::size_t>(i)] - value), test.tolerance)
                    << test.name << " pixel " << i;
        }
    }
}

// A level smaller than a block and of odd sizes: every level down to 1 x 1
// is stored, each the mean of the level above, the blocks padded.
TEST(GlyphTexture, LevelsHalveDownToOnePixel)
{
    using Bytes = DemoData::GlyphTexture::Bytes;
    const Bytes level = {0, 255, 100, 255, 255, 100, 50, 50, 50};
    const Bytes half = DemoData::GlyphTexture::Halve(level, 3, 3);
    ASSERT_EQ(half.size(), 1u);
    EXPECT_EQ(half[0], (0 + 255 + 255 + 255 + 2) / 4);
    EXPECT_EQ(DemoData::GlyphTexture::Halve(Bytes{10, 21}, 2, 1), Bytes{16});

    const Bytes blocks = DemoData::GlyphTexture::EncodeLevel(level, 3, 3);
    ASSERT_EQ(blocks.size(), 16u);
    std::uint8_t rgba[64];
    Fm3::DxtDecoder::DecodeDxt5Block(blocks.data(), rgba);
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 4; ++x)
        {
            const int expected = x < 3 && y < 3 ? level[static_cast<std::size_t>(y * 3 + x)] : 0;
            EXPECT_NEAR(rgba[(y * 4 + x) * 4 + 3], expected, 20) << x << "," << y;
        }
    }

    // 8 x 2: levels of 8 x 2, 4 x 1, 2 x 1 and 1 x 1, one block each except
    // the first (two).
    const Bytes dds = DemoData::GlyphTexture::Dds(Bytes(16, 255), 8, 2);
    ASSERT_EQ(dds.size(), 128u + 16u * 5u);
    EXPECT_EQ(std::string(dds.begin(), dds.begin() + 4), "DDS ");
    EXPECT_EQ(std::string(dds.begin() + 84, dds.begin() + 88), "DXT5");
    EXPECT_EQ(dds[28], 4);
}

} // namespace
