/*
 * Runs the SDL-backed context layer against a real X server and checks both its good path and its
 * refusals. Two tests drive it through WglContextBinding::Bind, which takes the layer's steps in
 * order, while the third calls the steps directly to see which ones are turned down. The fixture
 * holds one window at a time and the layer is built on it, so each test makes the window first and
 * lets the layer go before the window is destroyed.
 */
#include "engine/renderers/opengl/SdlWglContextLayer.h"

#include "engine/renderers/opengl/WglContextBinding.h"
#include "tests/engine/foundation/LogCapture.h"
#include "tests/render/RenderHarness.h"

#include <GL/gl.h>
#include <SDL2/SDL.h>
#include <gtest/gtest.h>

namespace
{

// A window on the tests' private X server, made with or without OpenGL after
// asking for the format of the settings, as the frame loop makes its window.
class SdlWglContextLayerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        std::string error;
        ASSERT_TRUE(FmTest::EnsureXServer(error)) << error;
        // Video and the OpenGL library stay loaded for the process, as in the
        // render harness.
        static const bool videoReady = SDL_InitSubSystem(SDL_INIT_VIDEO) == 0 && SDL_GL_LoadLibrary(nullptr) == 0;
        ASSERT_TRUE(videoReady) << SDL_GetError();
    }

    void TearDown() override
    {
        if (window)
            SDL_DestroyWindow(window);
    }

    // By the table in WglPixelFormatTest these values ask for 32 colour bits, 24 depth bits, 8
    // stencil bits and double buffering, the same numbers that MakeWindow requests, so window and
    // binding agree.
    static Fm3::RendererSettings Settings()
    {
        Fm3::RendererSettings settings;
        settings.value[0] = 0;
        settings.value[1] = 2;
        settings.value[2] = 1;
        settings.value[3] = 1;
        return settings;
    }

    void MakeWindow(bool openGl)
    {
        Fm3::GlPixelFormatRequest request;
        request.colourBits = 32;
        request.depthBits = 24;
        request.stencilBits = 8;
        request.doubleBuffered = true;
        // SDL reads its OpenGL attributes when the window is created, so the request has to come
        // before SDL_CreateWindow.
        Fm3::SdlGlContext::RequestPixelFormat(request);
        window = SDL_CreateWindow("layer", 0, 0, 64, 48, openGl ? SDL_WINDOW_OPENGL : 0);
        ASSERT_NE(window, nullptr) << SDL_GetError();
    }

    SDL_Window* window = nullptr;
};

TEST_F(SdlWglContextLayerTest, BindsACurrentDoubleBufferedContextThatSwaps)
{
    MakeWindow(true);
    Fm3::SdlWglContextLayer layer(window);
    ASSERT_TRUE(Fm3::WglContextBinding::Bind(layer, Settings(), 0));
    ASSERT_NE(layer.GetContext(), nullptr);
    EXPECT_EQ(Fm3::GlContext::GetCurrent(), layer.GetContext());

    const Fm3::GlPixelFormat& got = layer.GetContext()->GetPixelFormat();
    // Compared with at least, since a driver may give more bits than were asked for.
    EXPECT_GE(got.depthBits, 24);
    EXPECT_GE(got.stencilBits, 8);
    EXPECT_TRUE(got.doubleBuffered);
    EXPECT_EQ(layer.GetContext()->GetWidth(), 64);
    EXPECT_EQ(layer.GetContext()->GetHeight(), 48);

    // The X server may offer no swap control; when it does, 0 holds.
    if (layer.SetSwapInterval(0))
    {
        EXPECT_EQ(layer.GetContext()->GetSwapInterval(), 0);
    }

    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    EXPECT_TRUE(layer.SwapBuffers());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(SdlWglContextLayerTest, RefusalsAreLoggedAndLeaveNoContext)
{
    struct Case
    {
        const char* name;
        bool openGl;
        bool software;
        const char16_t* logged;
    };
    const Case cases[] = {
        {"window without OpenGL", false, false, u"OGL: no valid pixelformat found"},
        {"software format", true, true, u"PixelFormat is not hardware accelerated"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MakeWindow(c.openGl);
        LogTesting::LogCapture log;
        {
            Fm3::SdlWglContextLayer layer(window);
            layer.MarkSoftware(c.software);
            EXPECT_FALSE(Fm3::WglContextBinding::Bind(layer, Settings(), 0));
            EXPECT_EQ(layer.GetContext(), nullptr);
        }
        EXPECT_NE(log.Text().find(c.logged), std::u16string::npos);
        // The layer's scope has ended by now. Clearing the pointer keeps TearDown from destroying
        // the last window a second time.
        SDL_DestroyWindow(window);
        window = nullptr;
    }
}

TEST_F(SdlWglContextLayerTest, OnlyTheChosenFormatCanBeSetOnce)
{
    MakeWindow(true);
    Fm3::SdlWglContextLayer layer(window);
    Fm3::GlPixelFormat description;
    // Before ChoosePixelFormat has run, each of the later steps must answer false.
    EXPECT_FALSE(layer.DescribePixelFormat(1, description)) << "nothing chosen yet";
    EXPECT_FALSE(layer.SetPixelFormat(1));
    EXPECT_FALSE(layer.CreateContext());
    EXPECT_FALSE(layer.MakeCurrent());
    EXPECT_FALSE(layer.SwapBuffers());

    // Asks for 16 colour bits, 16 depth bits, no stencil and a single buffer. The layer numbers
    // its one chosen format 1, so 2 is refused below both for describing and for setting.
    ASSERT_EQ(layer.ChoosePixelFormat({16, 16, 0, false}), 1);
    EXPECT_FALSE(layer.DescribePixelFormat(2, description));
    ASSERT_TRUE(layer.DescribePixelFormat(1, description));
    // The 16 colour bits come back split as 5 + 6 + 5, with nothing left for alpha.
    EXPECT_EQ(description.redBits, 5);
    EXPECT_EQ(description.greenBits, 6);
    EXPECT_EQ(description.blueBits, 5);
    EXPECT_EQ(description.alphaBits, 0);
    EXPECT_EQ(description.depthBits, 16);
    EXPECT_EQ(description.stencilBits, 0);
    EXPECT_FALSE(description.doubleBuffered);
    EXPECT_TRUE(description.accelerated);
    EXPECT_FALSE(layer.SetPixelFormat(2));
    EXPECT_TRUE(layer.SetPixelFormat(1));
    EXPECT_FALSE(layer.SetPixelFormat(1)) << "a window's format is set once";
}

} // namespace
