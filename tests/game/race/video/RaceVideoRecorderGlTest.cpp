// The race video over the OpenGL renderer's back buffer, headless: what the
// writer gets is the averaged picture, bottom row first, as BGR, whatever the
// row length.

#include "game/race/video/VideoTestSupport.h"

#include "RenderHarness.h"
#include "engine/renderers/opengl/GlExtensionLoader.h"
#include "engine/renderers/opengl/TestGlRenderer.h"

#include <gtest/gtest.h>

using namespace VideoTesting;

namespace
{

// Rows of 3 x 162 bytes, not a multiple of four.
constexpr int GlWidth = 162;
constexpr int GlHeight = 122;

// The colour buffer cleared to the lower colour, its upper half to the upper.
void Paint(const int lower[3], const int upper[3])
{
    glDisable(GL_SCISSOR_TEST);
    glClearColor(lower[0] / 255.0f, lower[1] / 255.0f, lower[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glEnable(GL_SCISSOR_TEST);
    glScissor(0, GlHeight / 2, GlWidth, GlHeight - GlHeight / 2);
    glClearColor(upper[0] / 255.0f, upper[1] / 255.0f, upper[2] / 255.0f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    glDisable(GL_SCISSOR_TEST);
    glFinish();
}

using RaceVideoRecorderGlTest = VideoFixture;

} // namespace

TEST_F(RaceVideoRecorderGlTest, WritesTheAveragedBackBufferBottomRowFirstAsBgr)
{
    std::unique_ptr<FmTest::TestSurface> surface =
        FmTest::TestSurface::Create(Fm3::GlTarget::Pbuffer, GlWidth, GlHeight);
    ASSERT_TRUE(surface);
    Fm3::LoadGlExtensions();
    FmTest::TestGlRenderer gl(GlWidth, GlHeight);

    KeepingRecorder recorder(&gl, GlWidth, GlHeight, 2048, 2, false);
    testing::internal::CaptureStdout();
    recorder.Start();
    testing::internal::GetCapturedStdout();
    ASSERT_TRUE(recorder.IsWriting());
    const int lower0[3] = {200, 100, 50};
    const int upper0[3] = {20, 40, 60};
    const int lower1[3] = {100, 50, 0};
    const int upper1[3] = {40, 80, 100};
    Paint(lower0, upper0);
    recorder.GrabFrame();
    Paint(lower1, upper1);
    recorder.GrabFrame();
    recorder.Stop();

    ASSERT_EQ(recorder.frames.size(), 1u);
    const std::vector<std::uint8_t>& frame = recorder.frames[0];
    ASSERT_EQ(frame.size(), 3u * GlWidth * GlHeight);
    // Row 0 is the bottom row: the lower half's mean (150, 75, 25) as BGR.
    struct Probe
    {
        int row;
        int column;
        int b, g, r;
    };
    const Probe probes[] = {
        {0, 0, 25, 75, 150},
        {0, GlWidth - 1, 25, 75, 150},
        {GlHeight / 2 - 1, 80, 25, 75, 150},
        {GlHeight / 2, 80, 80, 60, 30},
        {GlHeight - 1, 0, 80, 60, 30},
        {GlHeight - 1, GlWidth - 1, 80, 60, 30},
    };
    for (const Probe& p : probes)
    {
        const std::uint8_t* pixel = &frame[3 * (static_cast<std::size_t>(p.row) * GlWidth + p.column)];
        EXPECT_EQ((std::vector<int>{pixel[0], pixel[1], pixel[2]}), (std::vector<int>{p.b, p.g, p.r}))
            << "row " << p.row << " column " << p.column;
    }
}
