#include "compat/gl/GlContext.h"
#include "compat/gl/EglContext.h"

#include "RenderHarness.h"

#include <GL/gl.h>
#include <cstring>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>

using namespace Fm3;
using FmTest::Image;
using FmTest::PixelIs;
using FmTest::TestSurface;

namespace
{

class GlContextOnTarget : public ::testing::TestWithParam<GlTarget>
{
};

std::string TargetParamName(const ::testing::TestParamInfo<GlTarget>& info)
{
    return FmTest::TargetName(info.param);
}

GLint GetInteger(GLenum name)
{
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

} // namespace

TEST_P(GlContextOnTarget, CompatibilityContextWithTheDepthAndStencilBitsAskedFor)
{
    GlPixelFormatRequest request;
    request.colourBits = 32;
    request.depthBits = 24;
    request.stencilBits = 8;
    std::unique_ptr<TestSurface> surface = TestSurface::Create(GetParam(), 64, 48, request);
    ASSERT_TRUE(surface);
    GlContext& context = surface->GetContext();
    EXPECT_EQ(GlContext::GetCurrent(), &context);
    EXPECT_EQ(context.GetTarget(), GetParam());
    EXPECT_EQ(context.GetWidth(), 64);
    EXPECT_EQ(context.GetHeight(), 48);

    const char* version = reinterpret_cast<const char*>(glGetString(GL_VERSION));
    ASSERT_NE(version, nullptr);
    EXPECT_GE(std::strtod(version, nullptr), 2.1) << version;
    // Above 3.1 only a compatibility context keeps the fixed-function pipeline.
    if (std::strtod(version, nullptr) >= 3.2)
    {
        EXPECT_NE(std::strstr(version, "Compatibility"), nullptr) << version;
    }
    EXPECT_NE(glGetString(GL_EXTENSIONS), nullptr);

    const GlPixelFormat& format = context.GetPixelFormat();
    EXPECT_EQ(format.depthBits, 24);
    EXPECT_EQ(format.stencilBits, 8);
    EXPECT_EQ(format.redBits, 8);
    EXPECT_EQ(format.greenBits, 8);
    EXPECT_EQ(format.blueBits, 8);
    EXPECT_EQ(format.doubleBuffered, GetParam() == GlTarget::Window);
    // What the context itself reports.
    EXPECT_EQ(GetInteger(GL_DEPTH_BITS), 24);
    EXPECT_EQ(GetInteger(GL_STENCIL_BITS), 8);
    EXPECT_EQ(GetInteger(GL_RED_BITS), 8);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_P(GlContextOnTarget, ClearColourReadBackMatchesTheReference)
{
    const int width = 64;
    const int height = 48;
    std::unique_ptr<TestSurface> surface = TestSurface::Create(GetParam(), width, height);
    ASSERT_TRUE(surface);

    // The whole target in one colour, its lower left quarter in another.
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, 0, width / 2, height / 2);
    glClearColor(1.0f, 0.8f, 0.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    const Image image = surface->ReadColourBuffer();
    EXPECT_TRUE(surface->GetContext().SwapBuffers());

    ASSERT_EQ(image.width, width);
    ASSERT_EQ(image.height, height);
    const FmTest::Rgba background{51, 102, 153, 255};
    const FmTest::Rgba corner{255, 204, 0, 255};
    EXPECT_TRUE(PixelIs(image, 0, 0, background));
    EXPECT_TRUE(PixelIs(image, width - 1, 0, background));
    EXPECT_TRUE(PixelIs(image, width - 1, height - 1, background));
    EXPECT_TRUE(PixelIs(image, width / 2, height / 2, background));
    EXPECT_TRUE(PixelIs(image, 0, height - 1, corner));
    EXPECT_TRUE(PixelIs(image, width / 2 - 1, height / 2, corner));
    EXPECT_TRUE(FmTest::MatchesReference(image, GetParam(), "clear"));
}

TEST_P(GlContextOnTarget, ResolverOffersWhatTheContextAdvertises)
{
    std::unique_ptr<TestSurface> surface = TestSurface::Create(GetParam(), 16, 16);
    ASSERT_TRUE(surface);
    GlContext& context = surface->GetContext();

    // Core names of the context's version, and an advertised extension's.
    EXPECT_NE(GetGlProcAddress("glActiveTexture"), nullptr);
    EXPECT_NE(GetGlProcAddress("glUseProgram"), nullptr);
    EXPECT_NE(GetGlProcAddress("glActiveTextureARB"), nullptr);
    // Mesa hands out a stub for a name it does not offer; the resolver does not.
    EXPECT_NE(context.GetDriverProcAddress("glSpriteParameterfSGIX"), nullptr);
    EXPECT_EQ(GetGlProcAddress("glSpriteParameterfSGIX"), nullptr);
    EXPECT_EQ(GetGlProcAddress("glNoSuchFunction"), nullptr);
    EXPECT_EQ(GetGlProcAddress(nullptr), nullptr);

    // A resolved entry point is the driver's own.
    using ActiveTexture = void (*)(GLenum);
    auto activeTexture = reinterpret_cast<ActiveTexture>(GetGlProcAddress("glActiveTextureARB"));
    activeTexture(GL_TEXTURE0 + 1);
    EXPECT_EQ(GetInteger(GL_ACTIVE_TEXTURE), static_cast<GLint>(GL_TEXTURE0 + 1));

    // Of the window-system names only the swap-control pair resolves.
    EXPECT_EQ(GetGlProcAddress("wglGetExtensionsStringARB"), nullptr);
    EXPECT_EQ(GetGlProcAddress("wglCreatePbufferARB"), nullptr);
    auto swapInterval = reinterpret_cast<int (*)(int)>(GetGlProcAddress("wglSwapIntervalEXT"));
    auto getSwapInterval = reinterpret_cast<int (*)()>(GetGlProcAddress("wglGetSwapIntervalEXT"));
    ASSERT_NE(swapInterval, nullptr);
    ASSERT_NE(getSwapInterval, nullptr);
    const int set = swapInterval(0);
    EXPECT_EQ(set != 0, context.SetSwapInterval(0));
    if (set)
    {
        EXPECT_EQ(getSwapInterval(), 0);
    }
    // Only a pbuffer's interval can always be changed; a framebuffer object
    // has no surface to swap.
    if (GetParam() == GlTarget::Pbuffer)
    {
        EXPECT_EQ(set, 1);
    }
    if (GetParam() == GlTarget::Framebuffer)
    {
        EXPECT_EQ(set, 0);
    }
}

// A window as large as the screen (the private X server's 640 x 480, as a
// game's window at the screen's size) shows the colours drawn into it,
// opaque, when the frame's alpha is 0 (as on the race's lit snow, which a
// desktop that takes a window's alpha shows as see-through white): the
// window's format has no alpha bits and its visual no alpha of its own, so
// that the frame holds none (read back as the game's pictures and videos
// read it) with no work for it at each frame.
TEST(GlContext, AWindowShowsItsColoursOpaqueWhateverAlphaTheFrameLeaves)
{
    std::unique_ptr<TestSurface> surface = TestSurface::Create(GlTarget::Window, 640, 480);
    ASSERT_TRUE(surface);
    EXPECT_EQ(surface->GetContext().GetPixelFormat().alphaBits, 0);
    EXPECT_EQ(GetInteger(GL_ALPHA_BITS), 0);
    EXPECT_EQ(FmTest::WindowDepth(surface->GetWindow()), 24);

    glClearColor(0.2f, 0.4f, 0.6f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    const Image frame = surface->ReadColourBuffer();
    EXPECT_TRUE(PixelIs(frame, 320, 240, {51, 102, 153, 255}));
    ASSERT_TRUE(surface->GetContext().SwapBuffers());

    // As the X server shows it, with the alpha a desktop takes from it.
    Image image;
    std::string error;
    const bool shown = FmTest::WaitUntil(
        [&]
        {
            return FmTest::ScreenshotWindow(surface->GetWindow(), image, error) &&
                   PixelIs(image, image.width / 2, image.height / 2, {51, 102, 153, 255}, 2);
        },
        10);
    ASSERT_GT(image.width, 0) << error;
    const std::uint8_t* p = image.At(image.width / 2, image.height / 2);
    EXPECT_TRUE(shown) << "the window shows " << int(p[0]) << ", " << int(p[1]) << ", " << int(p[2])
                       << " with alpha " << int(p[3]);
}

INSTANTIATE_TEST_SUITE_P(Targets, GlContextOnTarget, ::testing::ValuesIn(FmTest::AllTargets()),
                         TargetParamName);

TEST(GlContext, HeadlessTargetsTakeTheClosestPixelFormat)
{
    struct Case
    {
        GlTarget target;
        GlPixelFormatRequest request;
        GlPixelFormat expected; // red, green, blue, alpha, depth, stencil
    } cases[] = {
        {GlTarget::Pbuffer, {32, 24, 8, true}, {8, 8, 8, 8, 24, 8, false, true}},
        {GlTarget::Pbuffer, {16, 16, 0, true}, {5, 6, 5, 0, 16, 0, false, true}},
        {GlTarget::Pbuffer, {16, 24, 8, false}, {5, 6, 5, 0, 24, 8, false, true}},
        {GlTarget::Pbuffer, {32, 0, 0, true}, {8, 8, 8, 8, 0, 0, false, true}},
        // No format has both: the depth bits come first.
        {GlTarget::Pbuffer, {32, 32, 8, true}, {8, 8, 8, 8, 32, 0, false, true}},
        {GlTarget::Framebuffer, {32, 24, 8, true}, {8, 8, 8, 8, 24, 8, false, true}},
        {GlTarget::Framebuffer, {16, 16, 0, true}, {5, 6, 5, 0, 16, 0, false, true}},
        {GlTarget::Framebuffer, {32, 32, 8, true}, {8, 8, 8, 8, 32, 8, false, true}},
        {GlTarget::Framebuffer, {32, 0, 8, true}, {8, 8, 8, 8, 0, 8, false, true}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << FmTest::TargetName(c.target) << " " << c.request.colourBits
                                          << "/" << c.request.depthBits << "/" << c.request.stencilBits);
        std::string error;
        std::unique_ptr<EglContext> context = EglContext::Create(c.target, 8, 8, c.request, error);
        ASSERT_TRUE(context) << error;
        const GlPixelFormat& format = context->GetPixelFormat();
        const int have[] = {format.redBits,   format.greenBits, format.blueBits,
                            format.alphaBits, format.depthBits, format.stencilBits};
        const int want[] = {c.expected.redBits,   c.expected.greenBits, c.expected.blueBits,
                            c.expected.alphaBits, c.expected.depthBits, c.expected.stencilBits};
        const GLenum queries[] = {GL_RED_BITS,   GL_GREEN_BITS, GL_BLUE_BITS,
                                  GL_ALPHA_BITS, GL_DEPTH_BITS, GL_STENCIL_BITS};
        for (int i = 0; i < 6; ++i)
        {
            EXPECT_EQ(have[i], want[i]) << "field " << i;
            EXPECT_EQ(GetInteger(queries[i]), want[i]) << "field " << i;
        }
        EXPECT_FALSE(format.doubleBuffered);
        EXPECT_TRUE(format.accelerated);
    }
}

TEST(GlContext, CurrentContextFollowsMakeCurrentReleaseAndDestruction)
{
    std::string error;
    std::unique_ptr<EglContext> first = EglContext::Create(GlTarget::Pbuffer, 8, 8, {}, error);
    ASSERT_TRUE(first) << error;
    EXPECT_EQ(GlContext::GetCurrent(), first.get());
    std::unique_ptr<EglContext> second = EglContext::Create(GlTarget::Framebuffer, 8, 8, {}, error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(GlContext::GetCurrent(), second.get());

    // Each context keeps its own state.
    glClearColor(0.0f, 1.0f, 0.0f, 1.0f);
    ASSERT_TRUE(first->MakeCurrent());
    EXPECT_EQ(GlContext::GetCurrent(), first.get());
    GLfloat colour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_EQ(colour[1], 0.0f);
    ASSERT_TRUE(second->MakeCurrent());
    glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
    EXPECT_EQ(colour[1], 1.0f);

    GlContext::ReleaseCurrent();
    EXPECT_EQ(GlContext::GetCurrent(), nullptr);
    EXPECT_EQ(GetGlProcAddress("glActiveTexture"), nullptr);
    EXPECT_EQ(glGetString(GL_VERSION), nullptr);

    ASSERT_TRUE(first->MakeCurrent());
    first.reset();
    EXPECT_EQ(GlContext::GetCurrent(), nullptr);
    EXPECT_EQ(GetGlProcAddress("glActiveTexture"), nullptr);
    // Another context is untouched by that.
    ASSERT_TRUE(second->MakeCurrent());
    EXPECT_NE(GetGlProcAddress("glActiveTexture"), nullptr);
}

TEST(GlContext, HeadlessCreationRefusesWhatItCannotMake)
{
    std::string error;
    EXPECT_FALSE(EglContext::Create(GlTarget::Window, 8, 8, {}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(EglContext::Create(GlTarget::Pbuffer, 0, 8, {}, error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(EglContext::Create(GlTarget::Framebuffer, 8, -1, {}, error));
    EXPECT_FALSE(error.empty());
}
