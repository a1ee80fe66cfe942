/*
 * Checks how the first four renderer settings turn into a pixel format request, one table row per
 * case. Each row becomes a test of its own, named by its first column.
 */
#include "engine/renderers/opengl/WglPixelFormat.h"

#include <gtest/gtest.h>

namespace
{

struct PixelFormatCase
{
    const char* name;
    int colour, depth, stencil, buffering;
    int colourBits, depthBits, stencilBits;
    bool doubleBuffered;
};

// After the name come the four settings, then the expected bits and buffering. For example 1, 2,
// 1, 1 gives 16 colour, 24 depth and 8 stencil bits with double buffering, while an unlisted depth
// such as 7 or -1 falls back to 16.
const PixelFormatCase pixelFormatCases[] = {
    {"sixteen_bit_double_buffered", 1, 2, 1, 1, 16, 24, 8, true},
    {"colour_zero_is_32", 0, 1, 1, 1, 32, 16, 8, true},
    {"colour_other_is_32", 7, 1, 1, 1, 32, 16, 8, true},
    {"depth_none", 0, 0, 1, 1, 32, 0, 8, true},
    {"depth_32", 0, 3, 1, 1, 32, 32, 8, true},
    {"depth_unknown_is_16", 0, 7, 1, 1, 32, 16, 8, true},
    {"depth_negative_is_16", 0, -1, 1, 1, 32, 16, 8, true},
    {"stencil_zero_is_none", 0, 2, 0, 1, 32, 24, 0, true},
    {"stencil_other_is_none", 0, 2, 2, 1, 32, 24, 0, true},
    {"buffering_zero_is_single", 0, 2, 1, 0, 32, 24, 8, false},
    {"buffering_other_is_single", 0, 2, 1, 2, 32, 24, 8, false},
};

class WglPixelFormatTest : public testing::TestWithParam<PixelFormatCase>
{
};

TEST_P(WglPixelFormatTest, SettingsGiveTheRequest)
{
    const PixelFormatCase& c = GetParam();
    Fm3::RendererSettings settings;
    for (std::int32_t& value : settings.value)
        value = 99; // values beyond the first four do not matter
    settings.value[0] = c.colour;
    settings.value[1] = c.depth;
    settings.value[2] = c.stencil;
    settings.value[3] = c.buffering;

    const Fm3::GlPixelFormatRequest request = Fm3::WglPixelFormat::Request(settings);
    EXPECT_EQ(request.colourBits, c.colourBits);
    EXPECT_EQ(request.depthBits, c.depthBits);
    EXPECT_EQ(request.stencilBits, c.stencilBits);
    EXPECT_EQ(request.doubleBuffered, c.doubleBuffered);
}

// Row names become part of the test names, so they must be unique and use only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Settings, WglPixelFormatTest, testing::ValuesIn(pixelFormatCases),
                         [](const testing::TestParamInfo<PixelFormatCase>& info) { return std::string(info.param.name); });

} // namespace
