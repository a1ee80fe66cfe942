/*
 * These tests pin down the colours of a skier's equipment and clothing: a hue turned into RGB, a
 * palette pixel picked by three ski values, and a tint image baked from a material and its layers.
 * Inputs are small images built in memory, with bytes chosen so that expected results can be
 * worked out by hand. The palette lookup is tried both directly and through the avatar settings.
 * The baking tests use images of one repeated pixel, so a single expected colour holds for all
 * pixels and mipmap levels.
 */
#include "engine/foundation/core/SystemCalls.h"
#include "engine/foundation/math/Maths.h"
#include "engine/scene/texture/Image.h"
#include "game/physics/appearance/EquipPalette.h"
#include "game/physics/appearance/HueToColor.h"
#include "game/physics/appearance/SkierTintImage.h"
#include "tools/demodata/skier/DemoAvatarSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{

using namespace Fm3;

// The wheel has six sectors of PI / 3, and one channel ramps linearly within each: PI / 6 is half
// of the first, so green is 0.5. Hues of a full circle or more give red, as do the non-finite
// ones. Negative hues are not wrapped: -PI / 6 carries the first ramp down to green -0.5,
// unclamped, while -PI / 3 and -4 give black.
TEST(HueToColorTest, TheWheelAndItsEdges)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        const char* name;
        float hue;
        ColorRGBA expected;
    };
    const Case cases[] = {
        {"red", 0.0f, ColorRGBA(1, 0, 0, 0.7f)},
        {"half way to yellow", Math::PI / 6.0f, ColorRGBA(1, 0.5f, 0, 0.7f)},
        {"green", 2.0f * Math::PI / 3.0f, ColorRGBA(0, 1, 0, 0.7f)},
        {"cyan", Math::PI, ColorRGBA(0, 1, 1, 0.7f)},
        {"blue", 4.0f * Math::PI / 3.0f, ColorRGBA(0, 0, 1, 0.7f)},
        {"magenta", 5.0f * Math::PI / 3.0f, ColorRGBA(1, 0, 1, 0.7f)},
        {"full circle", Math::TWO_PI, ColorRGBA(1, 0, 0, 0.7f)},
        {"beyond", 7.0f, ColorRGBA(1, 0, 0, 0.7f)},
        {"just below the circle", std::nextafter(Math::TWO_PI, 0.0f), ColorRGBA(1, 0, 0, 0.7f)},
        {"not a number", nan, ColorRGBA(1, 0, 0, 0.7f)},
        {"infinite", -inf, ColorRGBA(1, 0, 0, 0.7f)},
        {"slightly negative", -Math::PI / 6.0f, ColorRGBA(1, -0.5f, 0, 0.7f)},
        {"a sector below", -Math::PI / 3.0f, ColorRGBA(0, 0, 0, 0.7f)},
        {"far below", -4.0f, ColorRGBA(0, 0, 0, 0.7f)},
    };
    for (const Case& c : cases)
    {
        const ColorRGBA colour = HueToColor(c.hue, 0.7f);
        EXPECT_TRUE(std::isfinite(colour.r) && std::isfinite(colour.g) && std::isfinite(colour.b)) << c.name;
        // The tolerance absorbs float rounding in the multiples of PI; just below the full circle,
        // blue is still about 5e-7 instead of 0.
        EXPECT_NEAR(colour.r, c.expected.r, 1e-5f) << c.name;
        EXPECT_NEAR(colour.g, c.expected.g, 1e-5f) << c.name;
        EXPECT_NEAR(colour.b, c.expected.b, 1e-5f) << c.name;
        // Alpha is compared exactly because it must pass through untouched, even for a hue that is
        // not a number.
        EXPECT_EQ(colour.a, 0.7f) << c.name;
    }
}

// A 5 x 3 palette whose pixel (x, y) is (x * 50, y * 100, 7).
int PalettePixel(int, int x, int y, int channel)
{
    // The largest values, 4 * 50 and 2 * 100, still fit in a byte, and no two pixels share the
    // same red and green, so a wrong pick shows. A one-byte format takes channel 0 alone.
    return channel == 0 ? x * 50 : (channel == 1 ? y * 100 : 7);
}

// The column follows gr against gl: gr alone gives column 4, equal values column 2, gl alone
// column 0. The row runs the other way to ag: 0 gives row 2, 50 row 1 and 100 row 0. A value below
// 0 or above 100 gives opaque black.
TEST(EquipPaletteTest, TheSkiValuesPickAPixel)
{
    Pointer<Image> palette = DemoData::DemoAvatarSettings::MakeImage(Image::RGB8, 5, 3, &PalettePixel);
    struct Case
    {
        int ag, gr, gl;
        ColorRGBA expected;
    };
    const auto pixel = [](int x, int y) {
        return ColorRGBA(static_cast<float>(x * 50) / 255.0f, static_cast<float>(y * 100) / 255.0f, 7.0f / 255.0f,
                         1.0f);
    };
    const Case cases[] = {
        {0, 0, 0, pixel(4, 2)},    // all zero: carving 0, grip 100
        {0, 100, 0, pixel(4, 2)},  // the last pixel of the last row
        {100, 0, 100, pixel(0, 0)}, // the first pixel of the first row
        {50, 50, 50, pixel(2, 1)},
        {100, 100, 100, pixel(2, 0)},
        {0, 101, 0, ColorRGBA(0, 0, 0, 1)},
        {-1, 20, 20, ColorRGBA(0, 0, 0, 1)},
        {20, 20, 101, ColorRGBA(0, 0, 0, 1)},
    };
    for (const Case& c : cases)
    {
        const ColorRGBA colour = EquipPalette::Lookup(palette, c.ag, c.gr, c.gl);
        // Exact comparison works because the expected value is the same byte divided by the same
        // 255.
        EXPECT_EQ(colour.r, c.expected.r) << c.ag << " " << c.gr << " " << c.gl;
        EXPECT_EQ(colour.g, c.expected.g) << c.ag << " " << c.gr << " " << c.gl;
        EXPECT_EQ(colour.b, c.expected.b) << c.ag << " " << c.gr << " " << c.gl;
        EXPECT_EQ(colour.a, 1.0f);
    }
    // No palette yet: white; out of range stays black.
    const ColorRGBA white = EquipPalette::Lookup(nullptr, 10, 20, 30);
    // A sum of 4 stands for all four channels being 1.
    EXPECT_EQ(white.r + white.g + white.b + white.a, 4.0f);
    EXPECT_EQ(EquipPalette::Lookup(nullptr, 0, 101, 0).r, 0.0f);

    // A palette of one byte a pixel reads no further than its last pixel:
    // the byte serves all three channels.
    Pointer<Image> grey = DemoData::DemoAvatarSettings::MakeImage(Image::Alpha8, 5, 3, &PalettePixel);
    const ColorRGBA last = EquipPalette::Lookup(grey, 0, 100, 0);
    // Pixel (4, 2) holds the byte 4 * 50 = 200.
    EXPECT_EQ(last.r, 200.0f / 255.0f);
    EXPECT_EQ(last.g, last.r);
    EXPECT_EQ(last.b, last.r);

    // Through the avatar settings, as the skier asks: the first and the
    // last pixel of the demo's palette.
    DemoData::DemoAvatarSettings settings(nullptr, {});
    const Image* demo = settings.GetEquipPaletteImage();
    ASSERT_NE(demo, nullptr);
    const std::uint8_t* pixels = demo->GetLevelData(0);
    const int lastPixel = demo->GetWidth(0) * demo->GetHeight(0) - 1;
    EXPECT_EQ(settings.GetEquipColor(100, 0, 100).r, static_cast<float>(pixels[0]) / 255.0f);
    // The factor 3 is the palette's bytes per pixel, so this is the red byte of the last pixel.
    EXPECT_EQ(settings.GetEquipColor(0, 0, 0).r, static_cast<float>(pixels[3 * lastPixel]) / 255.0f);
    // Guards the two checks above: if both pixels had the same red, a lookup that ignored its
    // arguments could pass.
    EXPECT_NE(settings.GetEquipColor(100, 0, 100).r, settings.GetEquipColor(0, 0, 0).r);
}

// A uniform image of the pixel at every level.
Pointer<Image> Uniform(int format, int width, int height, std::vector<std::uint8_t> pixel)
{
    // The full chain down to 1 x 1 is made, so a 4 x 1 image has three levels.
    Pointer<Image> image(new Image(format, width, height, Image::CountLevels(width, height), nullptr));
    for (int level = 0; level < image->GetLevelCount(); ++level)
    {
        const int length = image->GetLevelLength(level);
        // The buffer is handed to the image below and not freed here.
        auto* data = static_cast<std::uint8_t*>(SystemCalls::Allocate(static_cast<std::size_t>(length)));
        // The pattern repeats by byte, so the pixel must be non-empty and have as many bytes as
        // the format uses; otherwise the colours would drift from pixel to pixel.
        for (int i = 0; i < length; ++i)
            data[i] = pixel[static_cast<std::size_t>(i) % pixel.size()];
        image->SetLevelData(level, data);
    }
    return image;
}

// Material (0.5, 0.25, 1, 0.6): its colour bytes are (127, 63, 255) and
// every alpha trunc(0.6 x 255) = 153; the detail colour (1, 0, 0.5) gives
// (255, 0, 127).
TEST(SkierTintImageTest, BakesEveryLevelByteForByte)
{
    // Layers go on in order: the detail colour through the mask, then the texture, then the
    // overlay. A four-byte layer blends as (layer x alpha + below x (255 - alpha)) >> 8, while a
    // three-byte layer has no alpha and replaces what lies below.
    struct Case
    {
        const char* name;
        Pointer<Image> texture;
        Pointer<Image> mask;
        Pointer<Image> overlay;
        std::uint8_t expected[3];
    };
    // With alpha 0 the 9s must not show, yet the blend still costs a little: (127 x 255) >> 8 =
    // 126.
    const Pointer<Image> clear = Uniform(Image::RGBA8, 4, 1, {9, 9, 9, 0});
    const Case cases[] = {
        // (255 x c) >> 8 of the material's bytes.
        {"material only", clear, nullptr, nullptr, {126, 62, 254}},
        // Half the detail colour ((255 x 128 + 127 x 127) >> 8 ...), then
        // the clear texture over it.
        {"mask", clear, Uniform(Image::Alpha8, 4, 1, {128}), nullptr, {189, 30, 189}},
        {"mask of another size is left out", clear, Uniform(Image::Alpha8, 8, 1, {128}), nullptr, {126, 62, 254}},
        {"three-byte texture replaces, the mask unseen", Uniform(Image::RGB8, 4, 1, {10, 20, 30}),
         Uniform(Image::RGB8, 4, 1, {255, 255, 255}), nullptr, {10, 20, 30}},
        // (200 x 128 + 127 x 127) >> 8 ...
        {"four-byte texture blends by its alpha", Uniform(Image::RGBA8, 4, 1, {200, 100, 50, 128}), nullptr,
         nullptr, {163, 81, 151}},
        // (191 x 10 + 0 x 64) >> 8, (191 x 20 + 255 x 64) >> 8, (191 x 30) >> 8.
        {"overlay", Uniform(Image::RGB8, 4, 1, {10, 20, 30}), nullptr,
         Uniform(Image::RGBA8, 4, 1, {0, 255, 0, 64}), {7, 78, 22}},
        {"three-byte overlay replaces", clear, nullptr, Uniform(Image::RGB8, 4, 1, {1, 2, 3}), {1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        // Each case gets a fresh object, so no layer carries over from the one before.
        Pointer<SkierTintImage> tint(new SkierTintImage);
        tint->mpMaterial = new MaterialState;
        tint->mpMaterial->diffuse = ColorRGBA(0.5f, 0.25f, 1.0f, 0.6f);
        tint->mDetailColor = ColorRGBA(1.0f, 0.0f, 0.5f, 1.0f);
        tint->mpTexture = c.texture;
        tint->mpMask = c.mask;
        tint->mpOverlay = c.overlay;
        Pointer<Image> out;
        tint->CreateImage(out);
        ASSERT_TRUE(out) << c.name;
        EXPECT_EQ(out->GetFormat(), Image::RGBA8) << c.name;
        ASSERT_EQ(out->GetLevelCount(), 3) << c.name;
        const int widths[3] = {4, 2, 1};
        for (int level = 0; level < 3; ++level)
        {
            ASSERT_EQ(out->GetWidth(level), widths[level]) << c.name;
            ASSERT_EQ(out->GetHeight(level), 1) << c.name;
            const std::uint8_t* data = out->GetLevelData(level);
            ASSERT_NE(data, nullptr) << c.name;
            for (int p = 0; p < widths[level]; ++p)
            {
                for (int k = 0; k < 3; ++k)
                    EXPECT_EQ(data[4 * p + k], c.expected[k]) << c.name << " level " << level << " pixel " << p;
                // Alpha comes from the material alone; the texture's 0 or 128 and the overlay's 64
                // leave it at 153.
                EXPECT_EQ(data[4 * p + 3], 153) << c.name;
            }
        }
    }
}

// The material and the mask are set, so the absent texture is the only reason for the empty
// result.
TEST(SkierTintImageTest, WithoutATextureThereIsNoImage)
{
    Pointer<SkierTintImage> tint(new SkierTintImage);
    tint->mpMaterial = new MaterialState;
    tint->mpMask = Uniform(Image::Alpha8, 4, 1, {128});
    // Starts out non-null, so the check below proves that CreateImage clears the pointer and
    // doesn't merely leave it alone.
    Pointer<Image> out(new Image);
    tint->CreateImage(out);
    EXPECT_FALSE(out);
}

} // namespace
