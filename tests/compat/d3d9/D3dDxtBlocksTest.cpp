// DXT blocks decoded and encoded, and D3DX loads that go through them: a
// compressed destination from plain pixels and plain pixels from a
// compressed source.

#include "compat/d3d9/D3dDxtBlocks.h"
#include "compat/d3d9/D3dx9Surface.h"
#include "compat/d3d9/MemorySurface.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

using namespace Fm3;

namespace
{

// Sixteen pixels: red on the left half, blue on the right (both exact in
// 5:6:5), alpha from the table by column.
void TwoColours(const int alpha[4], std::uint8_t rgba[64])
{
    for (int i = 0; i < 16; ++i)
    {
        const bool left = i % 4 < 2;
        rgba[i * 4 + 0] = left ? 255 : 0;
        rgba[i * 4 + 1] = 0;
        rgba[i * 4 + 2] = left ? 0 : 255;
        rgba[i * 4 + 3] = static_cast<std::uint8_t>(alpha[i % 4]);
    }
}

} // namespace

TEST(D3dDxtBlocks, TwoColoursAndTheirAlphaSurviveARoundTrip)
{
    const struct
    {
        D3DFORMAT format;
        int alpha[4];
        int expected[4];
    } cases[] = {
        {D3DFMT_DXT1, {255, 255, 255, 255}, {255, 255, 255, 255}},
        // A pixel below 128 becomes transparent black, the others opaque.
        {D3DFMT_DXT1, {255, 100, 200, 0}, {255, 0, 255, 0}},
        // Four bits of alpha.
        {D3DFMT_DXT3, {255, 0, 136, 17}, {255, 0, 136, 17}},
        // End points and their interpolations.
        {D3DFMT_DXT5, {255, 0, 255, 0}, {255, 0, 255, 0}},
        {D3DFMT_DXT5, {90, 90, 90, 90}, {90, 90, 90, 90}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(static_cast<unsigned>(c.format));
        std::uint8_t pixels[64];
        TwoColours(c.alpha, pixels);
        std::uint8_t block[16] = {};
        D3dDxtBlocks::Encode(c.format, pixels, block);
        std::uint8_t decoded[64];
        D3dDxtBlocks::Decode(c.format, block, decoded);
        for (int i = 0; i < 16; ++i)
        {
            const int a = c.expected[i % 4];
            EXPECT_EQ(decoded[i * 4 + 3], a) << i;
            if (a == 0 && c.format == D3DFMT_DXT1)
            {
                EXPECT_EQ(decoded[i * 4 + 0] + decoded[i * 4 + 1] + decoded[i * 4 + 2], 0) << i;
                continue;
            }
            EXPECT_EQ(decoded[i * 4 + 0], pixels[i * 4 + 0]) << i;
            EXPECT_EQ(decoded[i * 4 + 1], 0) << i;
            EXPECT_EQ(decoded[i * 4 + 2], pixels[i * 4 + 2]) << i;
        }
    }
}

TEST(D3dDxtBlocks, DecodesTheModesOfAColourBlock)
{
    // c0 > c1: four colours, the middle ones a third of the way; c0 <= c1:
    // three colours and transparent black.
    const std::uint8_t four[8] = {0xFF, 0xFF, 0x00, 0x00, 0b11100100, 0, 0, 0};
    const std::uint8_t three[8] = {0x00, 0x00, 0xFF, 0xFF, 0b11100100, 0, 0, 0};
    std::uint8_t pixels[64];
    D3dDxtBlocks::Decode(D3DFMT_DXT1, four, pixels);
    const int fourReds[4] = {255, 0, 170, 85};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(pixels[i * 4], fourReds[i]) << i;
        EXPECT_EQ(pixels[i * 4 + 3], 255) << i;
    }
    D3dDxtBlocks::Decode(D3DFMT_DXT1, three, pixels);
    const int threeReds[4] = {0, 255, 127, 0};
    const int threeAlphas[4] = {255, 255, 255, 0};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(pixels[i * 4], threeReds[i]) << i;
        EXPECT_EQ(pixels[i * 4 + 3], threeAlphas[i]) << i;
    }
}

TEST(D3dDxtBlocks, SurfaceLoadsEncodeAndDecode)
{
    // 8 x 4 pixels of A8R8G8B8 into DXT5 and back: two blocks, each of one
    // colour and alpha.
    std::vector<std::uint32_t> texels(32);
    for (int i = 0; i < 32; ++i)
        texels[static_cast<std::size_t>(i)] = i % 8 < 4 ? 0x80FF0000u : 0xFF0000FFu;
    auto* compressed = new MemorySurface(8, 4, D3DFMT_DXT5, 0, D3DPOOL_MANAGED);
    const RECT whole{0, 0, 8, 4};
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(compressed, nullptr, nullptr, texels.data(), D3DFMT_A8R8G8B8, 32, nullptr,
                                        &whole, D3DX_FILTER_NONE, 0),
              D3D_OK);
    auto* plain = new MemorySurface(8, 4, D3DFMT_A8R8G8B8, 0, D3DPOOL_SYSTEMMEM);
    ASSERT_EQ(D3DXLoadSurfaceFromMemory(plain, nullptr, nullptr, compressed->GetBytes(), D3DFMT_DXT5,
                                        static_cast<UINT>(compressed->GetPitch()), nullptr, &whole,
                                        D3DX_FILTER_NONE, 0),
              D3D_OK);
    EXPECT_EQ(std::memcmp(plain->GetBytes(), texels.data(), 128), 0);
    // A compressed source whose rectangle does not start on a block.
    const RECT offset{2, 0, 6, 4};
    EXPECT_EQ(D3DXLoadSurfaceFromMemory(plain, nullptr, nullptr, compressed->GetBytes(), D3DFMT_DXT5,
                                        static_cast<UINT>(compressed->GetPitch()), nullptr, &offset,
                                        D3DX_FILTER_NONE, 0),
              D3DERR_INVALIDCALL);
    plain->Release();
    compressed->Release();
}
