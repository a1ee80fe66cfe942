// The window renderer: its construction through the platform layer (each
// failure with a recording layer; the whole road on a headless context and
// on a window of the tests' private X server), its fonts, the buffer swap
// and the move between window and full screen.

#include "TestWglRenderer.h"

#include "RenderHarness.h"
#include "engine/scene/SceneTestSupport.h"
#include "tests/engine/foundation/LogCapture.h"

#include "compat/gl/SdlGlContext.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/renderers/opengl/GlEntryPoints.h"
#include "engine/renderers/opengl/WglContextLayer.h"
#include "engine/renderers/opengl/WglPixelFormat.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using FmTest::TestWglRenderer;

namespace
{

RendererSettings WindowSettings()
{
    RendererSettings settings;
    settings.value[0] = 0;
    settings.value[1] = 2;
    settings.value[2] = 1;
    settings.value[3] = 1;
    return settings;
}

// Succeeds unless told which step to fail; the journal outlives it, so that
// what its destructor frees can be seen.
class RecordingLayer : public WglContextLayer
{
public:
    explicit RecordingLayer(std::vector<std::string>& journal) : journal(journal) {}
    ~RecordingLayer() override
    {
        // Written only if CreateContext succeeded, so the journal tells a layer that had a context
        // to free from one that had none.
        if (contextMade)
            journal.push_back("context freed");
        journal.push_back("window released");
    }

    std::string failAt;
    bool software = false;

    int ChoosePixelFormat(const GlPixelFormatRequest&) override
    {
        journal.push_back("choose");
        return failAt == "choose" ? 0 : 3;
    }
    bool DescribePixelFormat(int, GlPixelFormat& description) override
    {
        journal.push_back("describe");
        description.accelerated = !software;
        return true;
    }
    bool SetPixelFormat(int) override
    {
        journal.push_back("set");
        return failAt != "set";
    }
    bool CreateContext() override
    {
        journal.push_back("create");
        contextMade = failAt != "create";
        return contextMade;
    }
    bool MakeCurrent() override
    {
        journal.push_back("current");
        return failAt != "current";
    }
    bool SwapBuffers() override
    {
        journal.push_back("swap");
        return true;
    }
    bool SetSwapInterval(int) override { return true; }
    bool GetDesktopRectangle(int& x, int& y, int& width, int& height) override
    {
        x = 0;
        y = 0;
        width = 1024;
        height = 768;
        return true;
    }
    bool PlaceWindow(int x, int y, int width, int height) override
    {
        // Gives entries such as "place 0 0 1024 768", which the full-screen test compares as text.
        journal.push_back("place " + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(width) + " " +
                          std::to_string(height));
        return true;
    }

private:
    std::vector<std::string>& journal;
    bool contextMade = false;
};

TEST(WglRendererConstruction, EachFailureIsLoggedLeavesItNotReadyAndTheMadeIsFreed)
{
    struct Case
    {
        const char* failAt;
        bool software;
        const char16_t* logged;
        std::vector<std::string> journal;
    };
    // The journals end with what the destructor frees: a failed create has no context to free, a
    // failed current has one, and it goes before the window.
    const Case cases[] = {
        {"choose", false, u"OGL: no valid pixelformat found", {"choose", "window released"}},
        {"", true, u"PixelFormat is not hardware accelerated", {"choose", "describe", "window released"}},
        {"set", false, u"PixelFormat could not be set", {"choose", "describe", "set", "window released"}},
        {"create",
         false,
         u"wglCreateContext failed.",
         {"choose", "describe", "set", "create", "window released"}},
        {"current",
         false,
         u"wglMakeCurrent failed",
         {"choose", "describe", "set", "create", "current", "context freed", "window released"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(c.failAt) + (c.software ? "software" : ""));
        LogTesting::LogCapture log;
        // Declared outside the inner scope, since the renderer's destruction adds the last entries
        // and they are compared after it.
        std::vector<std::string> journal;
        {
            auto layer = std::make_unique<RecordingLayer>(journal);
            layer->failAt = c.failAt;
            layer->software = c.software;
            TestWglRenderer renderer(std::move(layer), WindowSettings(), 64, 48);
            EXPECT_EQ(renderer.IsDeviceReady(), 0);
            EXPECT_EQ(renderer.GetFontCount(), 0);
            EXPECT_EQ(renderer.LoadFont("Arial", 12, false, false), -1) << "no fonts without a context";
            // Must do nothing without a context: a swap entry would break the journal comparison
            // below.
            renderer.DisplayBackBuffer();
        }
        EXPECT_EQ(journal, c.journal) << "nothing swapped without a context; the layer frees what it made";
        EXPECT_NE(log.Text().find(c.logged), std::u16string::npos);
    }
}

// The whole construction on a current headless context, the layer only
// recording: the entry points, the system font, the state, the ready flag.
class WglRendererOnContext : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SceneTesting::InstallSceneFactories();
        // The pbuffer's context is the one the renderer's OpenGL calls reach; the recording layer
        // only answers that its own steps worked. The surface must therefore exist before the
        // renderer is built.
        surface = FmTest::TestSurface::Create(GlTarget::Pbuffer, 64, 48);
        ASSERT_TRUE(surface);
        auto made = std::make_unique<RecordingLayer>(journal);
        layer = made.get();
        renderer = std::make_unique<TestWglRenderer>(std::move(made), WindowSettings(), 64, 48);
    }

    void TearDown() override
    {
        // The renderer deletes its display lists when it goes, which needs the context still
        // current, so the surface is released last. A test may have reset the renderer already; a
        // second reset does nothing.
        renderer.reset();
        surface.reset();
    }

    std::vector<std::string> journal;
    RecordingLayer* layer = nullptr;
    std::unique_ptr<FmTest::TestSurface> surface;
    std::unique_ptr<TestWglRenderer> renderer;
};

TEST_F(WglRendererOnContext, IsReadyWithTheSystemFontAndTheEntryPoints)
{
    EXPECT_EQ(renderer->IsDeviceReady(), 1);
    EXPECT_TRUE(Gl::glActiveTextureARB) << "the entry points were loaded";
    EXPECT_GT(renderer->GetMaxTextureSize(), 0) << "the state was initialised";
    ASSERT_EQ(renderer->GetFontCount(), 1);
    const GlFontRecord& system = renderer->GetFontRecord(0);
    // 95 lists cover the printable ASCII characters 32 to 126. The base lies 32 below the first
    // list, so that a character code can be added to it directly: A, code 65, falls on firstList +
    // 33.
    EXPECT_EQ(system.listCount, 95);
    EXPECT_EQ(system.listBase, system.firstList - 32u);
    EXPECT_EQ(glIsList(system.firstList + 94), GL_TRUE);

    renderer->DisplayBackBuffer();
    EXPECT_EQ(journal.back(), "swap");
}

TEST_F(WglRendererOnContext, LoadedFontsFollowTheSystemFontAndGoWithTheRenderer)
{
    // Font 0 is the system font from the construction, so the loaded ones get 1 and 2. A null name
    // and a negative height are accepted as well.
    const int first = renderer->LoadFont("Arial", 20, true, false);
    const int second = renderer->LoadFont(nullptr, -10, false, true);
    EXPECT_EQ(first, 1);
    EXPECT_EQ(second, 2);
    const std::uint32_t lists[] = {renderer->GetFontRecord(0).firstList, renderer->GetFontRecord(1).firstList,
                                   renderer->GetFontRecord(2).firstList};

    // Font 2 current, font 1 unloaded: the index stays 2 and draws with the
    // last font, the one that was 2.
    ASSERT_TRUE(renderer->SelectFont(2));
    // The system font stays loaded: of three fonts two remain after both calls, so only the second
    // call removed something.
    renderer->UnloadFont(0);
    renderer->UnloadFont(1);
    EXPECT_EQ(renderer->GetCurrentFont(), 2);
    EXPECT_EQ(renderer->GetFontCount(), 2);
    EXPECT_FALSE(renderer->SelectFont(2)) << "past the list";

    auto draw = [this]()
    {
        glClearColor(0.0f, 0.0f, 0.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        renderer->DrawText(2, 20, ColorRGBA(1.0f, 1.0f, 1.0f, 1.0f), "Ab");
        return surface->ReadColourBuffer().rgba;
    };
    const std::vector<std::uint8_t> pastTheList = draw();
    // Index 1 now holds the font that was 2, so selecting it must give the same picture as the
    // index left past the end.
    ASSERT_TRUE(renderer->SelectFont(1));
    EXPECT_EQ(draw(), pastTheList);

    // glIsList still needs a current context, which is why the surface stays while the renderer
    // goes.
    renderer.reset();
    EXPECT_EQ(glIsList(lists[0]), GL_FALSE);
    EXPECT_EQ(glIsList(lists[2]), GL_FALSE);
}

TEST_F(WglRendererOnContext, FullScreenCoversTheDesktopAndWindowedRestoresTheSavedSize)
{
    EXPECT_TRUE(renderer->ToggleFullscreen());
    EXPECT_EQ(renderer->IsFullscreen(), 1);
    EXPECT_EQ(journal.back(), "place 0 0 1024 768");
    EXPECT_EQ(renderer->GetWidth(), 64) << "the size drawn stays";

    // Changing the size while full screen must not touch the saved one: the way back uses the 64 x
    // 48 noted when full screen began, not 80 x 60.
    renderer->SetSize(80, 60);
    EXPECT_TRUE(renderer->ToggleFullscreen());
    EXPECT_EQ(renderer->IsFullscreen(), 0);
    EXPECT_EQ(journal.back(), "place 0 0 64 48");
    EXPECT_EQ(renderer->GetWidth(), 64);
    EXPECT_EQ(renderer->GetHeight(), 48);
}

// A shown window made for OpenGL on the tests' private X server, as the
// frame loop makes the game window: the format asked for first.
class WglRendererWindow : public ::testing::Test
{
protected:
    static constexpr int Width = 160;
    static constexpr int Height = 120;

    void SetUp() override
    {
        SceneTesting::InstallSceneFactories();
        std::string error;
        ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
        static const bool videoReady =
            SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
        ASSERT_TRUE(videoReady) << SDL_GetError();
        // Uses the same settings as the renderer gets below, and comes before the window is
        // created, since SDL fixes the window's visual at that moment.
        SdlGlContext::RequestPixelFormat(WglPixelFormat::Request(WindowSettings()));
        window = SDL_CreateWindow("wgl", 0, 0, Width, Height, SDL_WINDOW_OPENGL);
        ASSERT_NE(window, nullptr) << SDL_GetError();
        renderer = std::make_unique<WglRenderer>(window, WindowSettings(), Width, Height, nullptr, 0);
        ASSERT_EQ(renderer->IsDeviceReady(), 1);
        // The X server shows the window some time after it was asked to, and SDL must handle its
        // events meanwhile, so the tests wait instead of assuming it.
        ASSERT_TRUE(FmTest::WaitUntil(
            [this]
            {
                SDL_PumpEvents();
                return FmTest::IsShown(window);
            }))
            << "the window is not shown";
    }

    void TearDown() override
    {
        renderer.reset();
        if (window)
            SDL_DestroyWindow(window);
    }

    // Waits for the window to take the geometry.
    ::testing::AssertionResult GeometryBecomes(int x, int y, int width, int height)
    {
        int gx = -1;
        int gy = -1;
        int gw = -1;
        int gh = -1;
        std::string error;
        // Window changes reach the X server asynchronously, so the geometry is read again until
        // all four numbers match or the wait gives up. The last reading and any error go into the
        // failure message.
        const bool taken = FmTest::WaitUntil(
            [&]
            {
                SDL_PumpEvents();
                return FmTest::WindowGeometry(window, gx, gy, gw, gh, error) && gx == x && gy == y && gw == width &&
                       gh == height;
            });
        if (taken)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "the window is at " << gx << ", " << gy << " with " << gw << "x" << gh
                                             << error;
    }

    SDL_Window* window = nullptr;
    std::unique_ptr<WglRenderer> renderer;
};

TEST_F(WglRendererWindow, TogglingFullScreenTwiceRestoresTheSavedClientArea)
{
    SDL_SetWindowPosition(window, 30, 20);
    ASSERT_TRUE(GeometryBecomes(30, 20, Width, Height));

    EXPECT_TRUE(renderer->ToggleFullscreen());
    SDL_Rect desktop;
    ASSERT_EQ(SDL_GetDisplayBounds(0, &desktop), 0);
    EXPECT_TRUE(GeometryBecomes(desktop.x, desktop.y, desktop.w, desktop.h));

    EXPECT_TRUE(renderer->ToggleFullscreen());
    // Only the client size is restored. The window comes back at 0, 0 and not at the 30, 20 it had
    // before.
    EXPECT_TRUE(GeometryBecomes(0, 0, Width, Height));
    EXPECT_EQ(renderer->GetWidth(), Width);
    EXPECT_EQ(renderer->GetHeight(), Height);
}

TEST_F(WglRendererWindow, SwappedFrameIsWhatTheProgramReadAndWhatTheScreenShows)
{
    // Loading does not select the font: index 0, the system font, still draws the first line of
    // text below.
    const int large = renderer->LoadFont("Arial", 20, false, false);
    ASSERT_EQ(large, 1);

    // Clear, a lit quad, the text in both sizes.
    renderer->SetBackgroundColor(ColorRGB(0.1f, 0.2f, 0.4f));
    renderer->ClearBuffers();
    // With both matrices at identity the vertices below are clip coordinates and the light
    // direction is taken as given.
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_CULL_FACE);
    glDisable(GL_COLOR_MATERIAL);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const float direction[4] = {0.6f, 0.0f, 0.8f, 0.0f};
    const float white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
    const float black[4] = {0.0f, 0.0f, 0.0f, 1.0f};
    const float orange[4] = {0.9f, 0.5f, 0.2f, 1.0f};
    // A fourth component of 0 makes this a direction, not a position. OpenGL transforms it by the
    // modelview matrix at this call, so the identity must be loaded before.
    glLightfv(GL_LIGHT0, GL_POSITION, direction);
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, orange);
    glBegin(GL_QUADS);
    glNormal3f(0.0f, 0.0f, 1.0f);
    // On the 160 x 120 window the quad covers columns 40 to 120 and rows 48 to 96 from the top,
    // clear of the bands searched for text.
    glVertex2f(-0.5f, -0.6f);
    glVertex2f(0.5f, -0.6f);
    glVertex2f(0.5f, 0.2f);
    glVertex2f(-0.5f, 0.2f);
    glEnd();
    glDisable(GL_LIGHTING);
    const ColorRGBA yellow(1.0f, 1.0f, 0.0f, 1.0f);
    renderer->DrawText(4, 14, yellow, "Frame 1");
    ASSERT_TRUE(renderer->SelectFont(large));
    renderer->DrawText(4, Height - 6, yellow, "Frame 1");

    FmTest::Image read;
    read.width = Width;
    read.height = Height;
    std::vector<unsigned char> rgb(Width * Height * 3);
    // Read before the swap, as the back buffer's contents are undefined afterwards.
    renderer->ReadBackBuffer(rgb.data(), 0, 0, Width, Height);
    // The rows come bottom first, as OpenGL reads them, while the picture of the screen starts at
    // the top; going down from Height - 1 turns them over. The first pixel copied is at byte 119 *
    // 160 * 3 = 57120.
    for (int y = Height - 1; y >= 0; --y)
        for (int x = 0; x < Width; ++x)
        {
            const unsigned char* p = &rgb[(static_cast<std::size_t>(y) * Width + x) * 3];
            read.rgba.insert(read.rgba.end(), {p[0], p[1], p[2], 255});
        }
    renderer->DisplayBackBuffer();
    glFinish();

    // Until the screen shows what the program read back.
    FmTest::Image shown;
    EXPECT_TRUE(FmTest::WaitForPicture(window, shown,
                                       [&](const FmTest::Image& image)
                                       {
                                           SDL_PumpEvents();
                                           // The match is exact, without tolerance. The swapped
                                           // frame may reach the screen some time later, so
                                           // earlier pictures are allowed to differ.
                                           return image.rgba == read.rgba;
                                       }))
        << "the screen does not show what the program read back";
    ASSERT_EQ(shown.width, Width);
    ASSERT_EQ(shown.height, Height);
    EXPECT_TRUE(FmTest::MatchesReference(shown, GlTarget::Window, "wgl_frame"));

    // Beside the reference: the clear colour in the corner, the lit quad
    // (N.L = 0.8) in the middle, text ink near the top and the bottom.
    EXPECT_TRUE(FmTest::PixelIs(shown, Width - 2, 2, {26, 51, 102, 255}, 2));
    // The material 0.9, 0.5, 0.2 times 0.8 gives 0.72, 0.4, 0.16, or 184, 102, 41 in bytes. Row 72
    // lies inside the quad.
    EXPECT_TRUE(FmTest::PixelIs(shown, Width / 2, Height * 3 / 5, {184, 102, 41, 255}, 2));
    // Counts pure yellow pixels only, so neither the orange quad nor the clear colour adds to it.
    auto ink = [&shown](int top, int bottom)
    {
        int count = 0;
        for (int y = top; y < bottom; ++y)
            for (int x = 0; x < Width; ++x)
                count += shown.At(x, y)[0] == 255 && shown.At(x, y)[1] == 255 && shown.At(x, y)[2] == 0;
        return count;
    };
    EXPECT_GT(ink(0, 16), 40);
    // The bottom band holds the line in the larger font, so it must show more than four times the
    // small line's minimum, 160 pixels against 40.
    EXPECT_GT(ink(Height - 24, Height), 4 * 40);
}

} // namespace
