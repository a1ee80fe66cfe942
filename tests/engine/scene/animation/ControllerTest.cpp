#include "engine/scene/animation/Controller.h"

#include <gtest/gtest.h>

#include <cfloat>

using namespace Fm3;

namespace
{

// The base class alone: its factory makes nothing, so tests derive.
class PlainController : public Controller
{
};

TEST(ControllerTest, NewControllerHasTheDocumentedDefaults)
{
    PlainController c;
    EXPECT_EQ(c.GetRepeatType(), Controller::RepeatClamp);
    EXPECT_EQ(c.GetMinTime(), 0.0);
    EXPECT_EQ(c.GetMaxTime(), 0.0);
    EXPECT_EQ(c.GetPhase(), 0.0);
    EXPECT_EQ(c.GetFrequency(), 1.0);
    EXPECT_TRUE(c.IsActive());
    EXPECT_EQ(c.GetObject(), nullptr);
    EXPECT_EQ(c.GetLastApplicationTime(), 0.0);
    EXPECT_STREQ(c.GetType()->GetName(), "Fm3.Controller");
    EXPECT_STREQ(c.GetType()->GetBase()->GetName(), "Fm3.SceneObject");
    EXPECT_EQ(Controller::Factory(), nullptr);
}

TEST(ControllerTest, ControlTimeClampsWrapsAndCycles)
{
    struct Case
    {
        int repeat;
        double minTime, maxTime, time, expected;
    } cases[] = {
        // frequency 2, phase 1: t = 2 * time + 1
        {0, 0, 4, 5, 4},   // t = 11 above the range
        {0, 0, 4, -1, 0},  // t = -1 below it
        {0, 0, 4, 1, 3},   // inside: t itself
        {1, 0, 4, 5, 3},   // c = 2.75
        {2, 0, 4, 5, 3},   // floor 2 even: forwards
        {1, 0, 4, 3, 3},   // c = 1.75
        {2, 0, 4, 3, 1},   // floor 1 odd: backwards, 4 - 0.75 * 4
        {1, 0, 4, 3.5, 0}, // t = 8 lands on a period start
        {2, 0, 4, 3.5, 0}, //
        {2, 0, 4, -1, 1},  // c = -0.25, floor -1 is odd
        {1, 0, 4, -1, 3},  //
        {7, 0, 4, 3, 1},   // unknown repeat types cycle
        {1, 2, 6, 3, 3},   // c = (7 - 2) / 4 = 1.25 -> 2 + 0.25 * 4
        {1, 2, 2, 3, 2},   // an empty range gives minTime
        {2, 5, 1, 3, 5},   // so does a reversed one
        {0, 2, 2, -3, 2},  // clamp of an empty range: below gives minTime
        {0, 2, 2, 3, 2},   //   above gives maxTime
        {0, 5, 1, 3, 1},   // reversed range, t = 7 above: maxTime
    };
    for (const Case& k : cases)
    {
        PlainController c;
        c.SetFrequency(2.0);
        c.SetPhase(1.0);
        c.SetRepeatType(k.repeat);
        c.SetMinTime(k.minTime);
        c.SetMaxTime(k.maxTime);
        EXPECT_DOUBLE_EQ(c.GetControlTime(k.time), k.expected)
            << "repeat " << k.repeat << " range [" << k.minTime << "," << k.maxTime << "] time " << k.time;
    }
}

TEST(ControllerTest, UpdateGoesThroughOncePerApplicationTime)
{
    PlainController c;
    EXPECT_FALSE(c.Update(0.0)) << "the last time starts at 0";
    EXPECT_TRUE(c.Update(1.5));
    EXPECT_EQ(c.GetLastApplicationTime(), 1.5);
    EXPECT_FALSE(c.Update(1.5));
    EXPECT_TRUE(c.Update(-DBL_MAX));
    EXPECT_TRUE(c.Update(-DBL_MAX)) << "-DBL_MAX always goes through";
    EXPECT_TRUE(c.Update(0.0));
    EXPECT_TRUE(c.UpdateForCamera(nullptr));

    c.SetActive(false);
    EXPECT_FALSE(c.Update(2.0));
    EXPECT_FALSE(c.Update(-DBL_MAX));
    EXPECT_EQ(c.GetLastApplicationTime(), 0.0) << "an inactive controller keeps its last time";
    EXPECT_FALSE(c.UpdateForCamera(nullptr));
}

} // namespace
