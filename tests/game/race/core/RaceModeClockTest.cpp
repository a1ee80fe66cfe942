// The race clock: the developer time scale, the video recording step, pause
// and single step.

#include "game/race/RaceTestSupport.h"
#include "game/race/video/RaceVideoRecorder.h"

#include <gtest/gtest.h>

using namespace RaceTesting;

namespace
{

// One setup of the race mode and the clock advance expected from two equal frames. The second
// frame is listed separately because a single step moves the clock in the first one alone.
struct ClockCase
{
    const char* what;
    bool developer;
    int timeScaleIndex;
    bool recording;
    int subFrames;
    bool recorder;
    bool paused;
    bool singleStep;
    double frameTime;
    // The clock's advance in the first and in the second frame.
    double first;
    double second;
};

// RaceFixtureBase is no test class itself, so it is joined with the gtest base here.
class RaceModeClockTest : public ::testing::Test, public RaceFixtureBase
{
};

} // namespace

TEST_F(RaceModeClockTest, AdvancesByTheScaledFrameTimeTheVideoStepOrOnePhysicsStep)
{
    ASSERT_TRUE(started);
    // Index -2 turns 0.035 into 0.01225, a factor of 0.35, but has no effect outside developer
    // mode. With a recorder the step is 0.01 whether the frame took 0.035 or 0.2, and the time
    // scale is ignored. Recording without a recorder falls back to the frame time.
    const ClockCase cases[] = {
        {"developer, index -2", true, -2, false, 1, false, false, false, 0.035, 0.01225, 0.01225},
        {"developer, index -3", true, -3, false, 1, false, false, false, 0.04, 0.01, 0.01},
        {"developer, index 1", true, 1, false, 1, false, false, false, 0.035, 0.07, 0.07},
        {"developer, index 2", true, 2, false, 1, false, false, false, 0.035, 0.1, 0.1},
        {"developer, index 3", true, 3, false, 1, false, false, false, 0.01, 0.04, 0.04},
        {"index -2 outside developer mode", false, -2, false, 1, false, false, false, 0.035, 0.035, 0.035},
        {"recording 4 sub-frames", false, 0, true, 4, true, false, false, 0.035, 0.01, 0.01},
        {"recording 4 sub-frames, slow frame", true, -2, true, 4, true, false, false, 0.2, 0.01, 0.01},
        {"recording without a recorder", false, 0, true, 4, false, false, false, 0.035, 0.035, 0.035},
        {"paused, single step", false, 0, false, 1, false, true, true, 0.035, 0.009999999776482582, 0.0},
        {"paused", false, 0, false, 1, false, true, false, 0.035, 0.0, 0.0},
    };
    for (const ClockCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The flag belongs to the application, which outlives the case, so it is set every time.
        application.developer = c.developer;
        // A new mode per case starts with its clock at 0, so raceClock after one update is the
        // first advance.
        TestRaceMode mode(&journal);
        mode.timeScaleIndex = c.timeScaleIndex;
        mode.recording = c.recording;
        mode.subFrames = c.subFrames;
        if (c.recorder)
            mode.mpRecorder = std::make_unique<RaceVideoRecorder>(nullptr, 640, 480, 2048, c.subFrames, false);
        mode.paused = c.paused;
        mode.singleStepRequest = c.singleStep;

        mode.Update(c.frameTime);
        // Tight enough to tell 0.01 from the single-precision 0.01, which differ by about 2e-10.
        EXPECT_NEAR(mode.raceClock, c.first, 1e-15);
        const double afterFirst = mode.raceClock;
        mode.Update(c.frameTime);
        EXPECT_NEAR(mode.raceClock - afterFirst, c.second, 1e-15);
        EXPECT_EQ(mode.singleStepRequest, 0) << "the request is used up";
    }
    // The single step is the single-precision 0.01 exactly.
    EXPECT_EQ(RaceMode::SingleStep, static_cast<double>(0.01f));
}
