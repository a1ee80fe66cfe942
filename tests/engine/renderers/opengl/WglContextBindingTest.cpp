/*
 * Checks the order of steps in WglContextBinding::Bind with a fake layer, so no window or OpenGL
 * is involved. The fake notes each step by name in a list and remembers the request and the format
 * numbers it was given; the tests compare these with what they expect. A good run goes choose,
 * describe, set, create, current, and a failing step must be the last entry.
 */
#include "engine/renderers/opengl/WglContextBinding.h"

#include "engine/renderers/opengl/WglContextLayer.h"
#include "tests/engine/foundation/LogCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Records each call of the binding and fails the step it is told to fail.
class RecordingLayer : public Fm3::WglContextLayer
{
public:
    // Name of the step that reports failure, spelled as in calls; empty lets every step succeed.
    std::string failAt;
    bool software = false;
    std::vector<std::string> calls;
    Fm3::GlPixelFormatRequest request;
    int describedFormat = 0;
    int setFormat = 0;

    int ChoosePixelFormat(const Fm3::GlPixelFormatRequest& asked) override
    {
        calls.push_back("choose");
        request = asked;
        // 0 stands for no format found; 5 is a number the tests can recognise when it comes back
        // in describe and set.
        return failAt == "choose" ? 0 : 5;
    }
    bool DescribePixelFormat(int format, Fm3::GlPixelFormat& description) override
    {
        calls.push_back("describe");
        describedFormat = format;
        // Filled in even when the step then reports failure, so the describe case tests the return
        // value alone: its format is still marked accelerated.
        description.accelerated = !software;
        return failAt != "describe";
    }
    bool SetPixelFormat(int format) override
    {
        calls.push_back("set");
        setFormat = format;
        return failAt != "set";
    }
    bool CreateContext() override
    {
        calls.push_back("create");
        return failAt != "create";
    }
    bool MakeCurrent() override
    {
        calls.push_back("current");
        return failAt != "current";
    }
    bool SwapBuffers() override { return true; }
    bool SetSwapInterval(int) override { return true; }
    bool GetDesktopRectangle(int&, int&, int&, int&) override { return false; }
    bool PlaceWindow(int, int, int, int) override { return false; }
};

// The first value, 1, asks for 16 colour bits; the others give 24 depth bits, 8 stencil bits and
// double buffering.
Fm3::RendererSettings DoubleBuffered16()
{
    Fm3::RendererSettings settings;
    settings.value[0] = 1;
    settings.value[1] = 2;
    settings.value[2] = 1;
    settings.value[3] = 1;
    return settings;
}

TEST(WglContextBindingTest, ChosenFormatIsDescribedSetAndGetsACurrentContext)
{
    LogTesting::LogCapture log;
    RecordingLayer layer;
    EXPECT_TRUE(Fm3::WglContextBinding::Bind(layer, DoubleBuffered16(), 0));

    EXPECT_EQ(layer.calls, (std::vector<std::string>{"choose", "describe", "set", "create", "current"}));
    EXPECT_EQ(layer.request.colourBits, 16);
    EXPECT_EQ(layer.request.depthBits, 24);
    EXPECT_EQ(layer.request.stencilBits, 8);
    EXPECT_TRUE(layer.request.doubleBuffered);
    EXPECT_EQ(layer.describedFormat, 5);
    EXPECT_EQ(layer.setFormat, 5);
    const std::u16string text = log.Text();
    // Between them these fragments match every failure message listed in the cases below, so none
    // may appear after a good run.
    for (const char16_t* failure : {u"OGL:", u"PixelFormat", u"wgl"})
        EXPECT_EQ(text.find(failure), std::u16string::npos) << "logged a failure";
}

TEST(WglContextBindingTest, GivenFormatIsUsedWithoutChoosing)
{
    RecordingLayer layer;
    // 9 differs from the 5 that choosing would give, so a stray choice would show in the format
    // numbers as well as in the calls.
    EXPECT_TRUE(Fm3::WglContextBinding::Bind(layer, DoubleBuffered16(), 9));
    EXPECT_EQ(layer.calls, (std::vector<std::string>{"describe", "set", "create", "current"}));
    EXPECT_EQ(layer.describedFormat, 9);
    EXPECT_EQ(layer.setFormat, 9);
}

struct FailureCase
{
    const char* failAt;
    bool software;
    const char16_t* logged;
    std::vector<std::string> calls;
};

TEST(WglContextBindingTest, EachFailureIsLoggedAndStopsTheBinding)
{
    // An empty failAt with software set passes describe but is turned down for the missing
    // acceleration. A failing describe must log the same message.
    const FailureCase cases[] = {
        {"choose", false, u"OGL: no valid pixelformat found", {"choose"}},
        {"", true, u"PixelFormat is not hardware accelerated", {"choose", "describe"}},
        {"describe", false, u"PixelFormat is not hardware accelerated", {"choose", "describe"}},
        {"set", false, u"PixelFormat could not be set", {"choose", "describe", "set"}},
        {"create", false, u"wglCreateContext failed.", {"choose", "describe", "set", "create"}},
        {"current", false, u"wglMakeCurrent failed", {"choose", "describe", "set", "create", "current"}},
    };
    for (const FailureCase& c : cases)
    {
        SCOPED_TRACE(std::string(c.failAt) + (c.software ? " software" : ""));
        LogTesting::LogCapture log;
        ASSERT_TRUE(log.opened);
        RecordingLayer layer;
        layer.failAt = c.failAt;
        layer.software = c.software;
        EXPECT_FALSE(Fm3::WglContextBinding::Bind(layer, DoubleBuffered16(), 0));
        EXPECT_EQ(layer.calls, c.calls);
        const std::u16string text = log.Text();
        EXPECT_NE(text.find(c.logged), std::u16string::npos);
    }
}

} // namespace
