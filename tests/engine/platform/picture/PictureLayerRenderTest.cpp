// A picture layer drawn headless with the OpenGL renderer, its slices loaded
// through the texture manager: the colour buffer read back equals the
// picture within the filtering tolerance, and an offset picture lands at its
// place with the background beside it.

#include "RenderHarness.h"
#include "engine/services/image/ImageTestSupport.h"
#include "engine/renderers/opengl/TestGlRenderer.h"
#include "engine/runtime/SystemDoubles.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/platform/loading/TextureManagerImpl.h"
#include "engine/platform/picture/PictureLayer.h"
#include "engine/services/image/SlicedFileImageDefinition.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

using namespace Fm3;

namespace
{

// Draws picture layers through the real OpenGL renderer and compares the pixels with the formula
// that made the picture. A test encodes a generated picture as PNG into the in-memory files,
// builds a layer over it and passes the layer to DrawLayer, which loads the slices, draws them and
// reads the buffer back. PictureChannel serves both as the source of the pixels and as the
// expected value, so the two can't drift apart. The suite runs once for each of two kinds of
// render target.
constexpr int ScreenWidth = 1024;
constexpr int ScreenHeight = 768;

// Red across, green down, blue in squares of 64: smooth ramps and sharp
// edges, none of them repeating from tile to tile.
std::uint8_t PictureChannel(int x, int y, int c)
{
    switch (c)
    {
    case 0:
        // Integer division makes the ramp run from 0 at column 0 to 255 at column 1023; column 64
        // gives 16320 / 1023 = 15.
        return static_cast<std::uint8_t>(x * 255 / 1023);
    case 1:
        return static_cast<std::uint8_t>(y * 255 / 767);
    default:
        // The sum of the square's column and row decides: odd is 220, even is 30. The square at
        // the origin is therefore 30 and its neighbours are 220.
        return ((x / 64 + y / 64) % 2) ? 220 : 30;
    }
}

// Rows from the top, three bytes a pixel without padding. The ramps depend on the position alone,
// so a smaller picture is the upper left part of the large one.
ImageTesting::Bytes Picture(int width, int height)
{
    ImageTesting::Bytes pixels;
    pixels.reserve(static_cast<std::size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y)
    {
        for (int x = 0; x < width; ++x)
        {
            for (int c = 0; c < 3; ++c)
                pixels.push_back(PictureChannel(x, y, c));
        }
    }
    return pixels;
}

class PictureLayerOnTarget : public ::testing::TestWithParam<GlTarget>
{
protected:
    void SetUp() override
    {
        SceneTesting::InstallSceneFactories();
        surface = FmTest::TestSurface::Create(GetParam(), ScreenWidth, ScreenHeight);
        ASSERT_TRUE(surface);
        LoadGlExtensions();
        files = new ImageTesting::MemoryFileIO;
        system = std::make_unique<SystemDoubles::TestSystem>(&journal);
        ASSERT_TRUE(system->Startup(files.Get(), commandLine, nullptr, nullptr, &application));
        // The texture manager reads from the same memory files, so these must exist first. A test
        // may add its PNG later, as long as it does so before DrawLayer.
        renderer = std::make_unique<FmTest::TestGlRenderer>(ScreenWidth, ScreenHeight,
                                                            new TextureManagerImpl(0, true, files, nullptr));
        renderer->InitializeState();
        // Black, which the offset test expects beside the picture.
        renderer->SetBackgroundColor(ColorRGB(0.0f, 0.0f, 0.0f));
        system->renderer = renderer.get();
    }
    void TearDown() override
    {
        if (system)
            system->renderer = nullptr;
        renderer.reset();
        system.reset();
    }

    // Prepares, loads and draws the layer; the colour buffer.
    FmTest::Image DrawLayer(PictureLayer& layer)
    {
        // The layer's textures have to reach the manager before LoadTexture, and be loaded before
        // Draw, or the tiles would have no image to show.
        layer.Prepare(renderer.get());
        TextureManager* manager = renderer->GetTextureManager();
        manager->LoadTexture();
        EXPECT_TRUE(manager->AreAllLoaded());
        renderer->ClearBuffers();
        layer.Draw();
        // OpenGL keeps an error until it is asked for, so one raised earlier, while loading, can
        // also surface here.
        EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
        return surface->ReadColourBuffer();
    }

    std::unique_ptr<FmTest::TestSurface> surface;
    SystemDoubles::Journal journal;
    CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    SystemDoubles::TestApplication application{&journal};
    Pointer<ImageTesting::MemoryFileIO> files;
    std::unique_ptr<SystemDoubles::TestSystem> system;
    std::unique_ptr<FmTest::TestGlRenderer> renderer;
};

} // namespace

TEST_P(PictureLayerOnTarget, ShowsThePictureOnTheWholeScreen)
{
    files->Add("title.png", ImageTesting::WritePng(ScreenWidth, ScreenHeight, 3, Picture(ScreenWidth, ScreenHeight)));
    Pointer<SlicedFileImageDefinition> source(
        new SlicedFileImageDefinition(String("title.png"), String(), ScreenWidth, ScreenHeight));
    source->SetName(String("title"));
    // With tiles of 256 the picture is cut into 4 x 3 slices, so the comparison below also crosses
    // the seams between them.
    PictureLayer layer(source, 0, 0, ScreenWidth, ScreenHeight, ScreenWidth, ScreenHeight, 256);
    const FmTest::Image image = DrawLayer(layer);

    int worst = 0;
    long long off = 0;
    for (int y = 0; y < ScreenHeight; ++y)
    {
        for (int x = 0; x < ScreenWidth; ++x)
        {
            const std::uint8_t* p = image.At(x, y);
            for (int c = 0; c < 3; ++c)
            {
                const int difference = std::abs(p[c] - PictureChannel(x, y, c));
                worst = std::max(worst, difference);
                // Counts the channels beyond the tolerance. With the worst difference it tells a
                // single stray pixel from a shifted tile.
                off += difference > 2;
            }
        }
    }
    // Every pixel on its texel: the filters may round, nothing more.
    EXPECT_LE(worst, 2);
    EXPECT_EQ(off, 0);
    // The last pixel ends both ramps at 255 and lies in square 15, 11, whose even sum gives 30.
    // Pixel 64, 0 opens the second square, hence 220.
    EXPECT_TRUE(FmTest::PixelIs(image, 1023, 767, FmTest::Rgba{255, 255, 30, 255}, 2));
    EXPECT_TRUE(FmTest::PixelIs(image, 64, 0, FmTest::Rgba{15, 0, 220, 255}, 2));
}

TEST_P(PictureLayerOnTarget, OffsetPictureLandsAtItsPlace)
{
    files->Add("badge.png", ImageTesting::WritePng(256, 256, 3, Picture(256, 256)));
    Pointer<SlicedFileImageDefinition> source(
        new SlicedFileImageDefinition(String("badge.png"), String(), 256, 256));
    source->SetName(String("badge"));
    // The picture covers columns 512 to 767 and rows 256 to 511.
    PictureLayer layer(source, 512, 256, 256, 256, ScreenWidth, ScreenHeight, 256);
    const FmTest::Image image = DrawLayer(layer);

    // One pixel to the left of the picture, one above it and one to its right.
    EXPECT_TRUE(FmTest::PixelIs(image, 500, 300, FmTest::Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(FmTest::PixelIs(image, 600, 200, FmTest::Rgba{0, 0, 0, 255}));
    EXPECT_TRUE(FmTest::PixelIs(image, 780, 300, FmTest::Rgba{0, 0, 0, 255}));
    // The first and last pixel of the picture and one inside, so a shift by a single pixel would
    // fall outside at one of the corners.
    for (const auto& [x, y] : {std::pair{512, 256}, std::pair{600, 300}, std::pair{767, 511}})
    {
        // Back to the picture's own coordinates: screen pixel 600, 300 is 88, 44 in the picture,
        // which gives 21, 14 and 220.
        const int px = x - 512;
        const int py = y - 256;
        EXPECT_TRUE(FmTest::PixelIs(image, x, y,
                                    FmTest::Rgba{PictureChannel(px, py, 0), PictureChannel(px, py, 1), PictureChannel(px, py, 2), 255}, 2));
    }
}

INSTANTIATE_TEST_SUITE_P(Headless, PictureLayerOnTarget, ::testing::Values(GlTarget::Pbuffer, GlTarget::Framebuffer),
                         [](const ::testing::TestParamInfo<GlTarget>& info)
                         { return std::string(FmTest::TargetName(info.param)); });
