#include "engine/services/image/DxtDecoder.h"

#include "engine/foundation/core/SystemCalls.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>

using Fm3::DxtDecoder;

namespace
{

struct Rgb
{
    int r, g, b;
};

// A DXT1 block of two colours and one index byte for every row.
std::array<std::uint8_t, 8> Block(std::uint16_t c0, std::uint16_t c1, std::uint8_t rowIndices)
{
    return {static_cast<std::uint8_t>(c0), static_cast<std::uint8_t>(c0 >> 8), static_cast<std::uint8_t>(c1),
            static_cast<std::uint8_t>(c1 >> 8), rowIndices, rowIndices, rowIndices, rowIndices};
}

} // namespace

// Row index byte 0xE4 puts the indices 0, 1, 2, 3 from left to right.
TEST(DxtDecoderTest, Dxt1ColoursOfBothModes)
{
    struct Case
    {
        const char* what;
        std::uint16_t c0, c1;
        Rgb expected[4];
    };
    const Case cases[] = {
        // 5:6:5 widened by shifting, no replication of the top bits.
        {"shift only", 0xFFFF, 0x8410, {{248, 252, 248}, {128, 128, 128}, {208, 210, 208}, {168, 169, 168}}},
        // Thirds truncate: 496 / 3 = 165, 248 / 3 = 82.
        {"four colours", 0xF800, 0x001F, {{248, 0, 0}, {0, 0, 248}, {165, 0, 82}, {82, 0, 165}}},
        // The first not greater than the second: the mean and black.
        {"three colours", 0x001F, 0xF800, {{0, 0, 248}, {248, 0, 0}, {124, 0, 124}, {0, 0, 0}}},
        {"equal colours", 0x07E0, 0x07E0, {{0, 252, 0}, {0, 252, 0}, {0, 252, 0}, {0, 0, 0}}},
    };
    for (const Case& c : cases)
    {
        const auto block = Block(c.c0, c.c1, 0xE4);
        std::uint8_t rgb[16 * 3];
        DxtDecoder::DecodeDxt1Block(block.data(), rgb);
        for (int row = 0; row < 4; ++row)
        {
            for (int column = 0; column < 4; ++column)
            {
                const std::uint8_t* p = rgb + (row * 4 + column) * 3;
                const Rgb& e = c.expected[column];
                EXPECT_EQ(p[0], e.r) << c.what << " pixel " << column;
                EXPECT_EQ(p[1], e.g) << c.what << " pixel " << column;
                EXPECT_EQ(p[2], e.b) << c.what << " pixel " << column;
            }
        }
    }
}

TEST(DxtDecoderTest, IndicesComeFromTheLowestBitsLeftmostFirst)
{
    auto block = Block(0xF800, 0x001F, 0);
    block[4] = 0x1B; // 0b00011011: indices 3, 2, 1, 0
    block[7] = 0x01; // last row: index 1 for the leftmost pixel only
    std::uint8_t rgb[16 * 3];
    DxtDecoder::DecodeDxt1Block(block.data(), rgb);
    EXPECT_EQ(rgb[0 * 3 + 0], 82);
    EXPECT_EQ(rgb[1 * 3 + 0], 165);
    EXPECT_EQ(rgb[2 * 3 + 2], 248);
    EXPECT_EQ(rgb[3 * 3 + 0], 248);
    EXPECT_EQ(rgb[12 * 3 + 2], 248);
    EXPECT_EQ(rgb[13 * 3 + 0], 248);
}

TEST(DxtDecoderTest, Dxt5AlphaInBothModes)
{
    struct Case
    {
        const char* what;
        std::uint8_t a0, a1;
        int expected[8]; // alpha of the index 0 to 7
    };
    const Case cases[] = {
        {"eight values", 200, 100, {200, 100, 185, 171, 157, 142, 128, 114}},
        {"six values", 100, 200, {100, 200, 120, 140, 160, 180, 0, 255}},
    };
    for (const Case& c : cases)
    {
        // Pixels 0 to 7 take the indices 0 to 7, pixels 8 to 15 index 7, 3 bits each from the lowest.
        std::uint64_t bits = 0;
        for (int pixel = 0; pixel < 16; ++pixel)
            bits |= static_cast<std::uint64_t>(pixel < 8 ? pixel : 7) << (3 * pixel);
        std::uint8_t block[16] = {c.a0, c.a1};
        for (int i = 0; i < 6; ++i)
            block[2 + i] = static_cast<std::uint8_t>(bits >> (8 * i));
        const auto colour = Block(0x001F, 0xF800, 0xE4);
        for (int i = 0; i < 8; ++i)
            block[8 + i] = colour[i];
        std::uint8_t rgba[16 * 4];
        DxtDecoder::DecodeDxt5Block(block, rgba);
        for (int pixel = 0; pixel < 16; ++pixel)
            EXPECT_EQ(rgba[pixel * 4 + 3], c.expected[pixel < 8 ? pixel : 7]) << c.what << " pixel " << pixel;
        // The colour block of DXT5 always has four colours: index 3 is a third, not black.
        EXPECT_EQ(rgba[3 * 4 + 0], 165) << c.what;
        EXPECT_EQ(rgba[3 * 4 + 2], 82) << c.what;
    }
}

TEST(DxtDecoderTest, ExpandsALevelBlockByBlock)
{
    // 8 x 4: a red block left of a blue one.
    std::uint8_t blocks[16];
    const auto red = Block(0xF800, 0xF800, 0);
    const auto blue = Block(0x001F, 0x001F, 0);
    std::copy(red.begin(), red.end(), blocks);
    std::copy(blue.begin(), blue.end(), blocks + 8);
    std::uint8_t* pixels = DxtDecoder::ExpandLevel(blocks, 8, 4, false);
    ASSERT_NE(pixels, nullptr);
    for (int y = 0; y < 4; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            const std::uint8_t* p = pixels + (y * 8 + x) * 3;
            EXPECT_EQ(p[0], x < 4 ? 248 : 0);
            EXPECT_EQ(p[2], x < 4 ? 0 : 248);
        }
    }
    Fm3::SystemCalls::Deallocate(pixels);
}
