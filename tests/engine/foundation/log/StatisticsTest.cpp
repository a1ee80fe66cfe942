/*
 * Checks timers and statistics against a tick counter that the tests move by hand, which makes
 * elapsed times exact. Timers turn tick differences into seconds and give them as samples to named
 * values, which hang on a tree of nodes. Print merges a node with its descendants into lines of
 * name, minimum, maximum, sum and count. The counter source, the frozen state and the root node
 * are global, so the fixture sets or clears them around each test. The last test builds timers on
 * several threads at once.
 */
#include "engine/foundation/log/Statistics.h"
#include "compat/os/Clock.h"
#include "engine/foundation/log/PerformanceTimer.h"
#include "engine/foundation/log/StatisticsSectionTimer.h"
#include "engine/foundation/log/StatisticsTimer.h"

#include <cstring>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using namespace Fm3;

namespace
{

// A counter of 1000 ticks per second that moves only when told to.
std::int64_t fakeTicks = 0;
// The counter source is set as a plain function pointer, so the tick count has to be a global
// rather than a member of the fixture.
std::int64_t FakeCounter()
{
    return fakeTicks;
}

class StatisticsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Starts from the same tick whatever the test before left behind. With this rate
        // Advance(250) means 0.25 seconds.
        fakeTicks = 5000;
        SetPerformanceCounterSource(&FakeCounter, 1000);
    }
    // Locals of the test are already destroyed here. The frozen state must be lifted, or the next
    // test would record nothing, and a null source brings back the system counter.
    void TearDown() override
    {
        SetStatisticsFrozen(false);
        DeleteStatisticsRoot();
        SetPerformanceCounterSource(nullptr, 0);
    }
    static void Advance(std::int64_t ticks) { fakeTicks += ticks; }
};

TEST_F(StatisticsTest, LapMeasuresPerSlotAndGrowsTheTable)
{
    PerformanceTimer timer;
    EXPECT_EQ(timer.GetSlotCount(), 128);
    // The first lap of a slot has no earlier moment to measure from and gives 0. Slot 0 then gives
    // 0.25 and 0.5, while slot 3, first used at 250 ticks, gives 0.5.
    EXPECT_EQ(timer.Lap(0), 0.0);
    Advance(250);
    EXPECT_EQ(timer.Lap(3), 0.0); // a slot of its own
    EXPECT_EQ(timer.Lap(0), 0.25);
    Advance(500);
    EXPECT_EQ(timer.Lap(0), 0.5);
    EXPECT_EQ(timer.Lap(3), 0.5);

    // An index past the end grows the table by that index: 128 + 200 = 328, and later 328 + 65536.
    // The highest index accepted is 65536; 65537 and -1 answer 0 and leave the table alone.
    EXPECT_EQ(timer.Lap(200), 0.0);
    EXPECT_EQ(timer.GetSlotCount(), 328);
    EXPECT_EQ(timer.Lap(65537), 0.0);
    EXPECT_EQ(timer.Lap(-1), 0.0);
    EXPECT_EQ(timer.GetSlotCount(), 328);
    EXPECT_EQ(timer.Lap(65536), 0.0);
    EXPECT_EQ(timer.GetSlotCount(), 328 + 65536);
    // The slot added last must keep its time like the others: one tick is 0.001 seconds.
    Advance(1);
    EXPECT_EQ(timer.Lap(65536), 0.001);
}

TEST_F(StatisticsTest, LapOfTheSystemCounterAdvances)
{
    SetPerformanceCounterSource(nullptr, 0);
    PerformanceTimer timer;
    timer.Lap(0);
    double total = 0.0;
    // Two laps may fall on the same tick of the real counter and give 0, so laps are added up
    // until some time has passed.
    while (total <= 0.0)
        total += timer.Lap(0);
    EXPECT_GT(total, 0.0);
    EXPECT_LT(total, 1.0);
}

TEST_F(StatisticsTest, ValueAccumulatesUntilResetAndIgnoresFrozenSamples)
{
    StatisticsValue value("v");
    EXPECT_FALSE(value.HasSamples());
    for (double x : {2.0, -1.0, 5.0})
        value.AddSample(x);
    EXPECT_EQ(value.GetMinimum(), -1.0);
    EXPECT_EQ(value.GetMaximum(), 5.0);
    EXPECT_EQ(value.GetSum(), 6.0);
    EXPECT_EQ(value.GetCount(), 3);

    // If the frozen sample were taken, the count would be 4 and the maximum 100.
    SetStatisticsFrozen(true);
    value.AddSample(100.0);
    SetStatisticsFrozen(false);
    EXPECT_EQ(value.GetCount(), 3);

    value.Reset();
    // The first sample after a reset must set both limits. A leftover -1 or 5, or a limit starting
    // at 0, would show here.
    value.AddSample(7.0);
    EXPECT_EQ(value.GetMinimum(), 7.0);
    EXPECT_EQ(value.GetMaximum(), 7.0);
    EXPECT_EQ(value.GetSum(), 7.0);
    EXPECT_EQ(value.GetCount(), 1);
}

TEST_F(StatisticsTest, NodesMoveBetweenParentsAndLeaveOnDestruction)
{
    Statistics a("a"), b("b");
    // Made with new so that it can be destroyed while both parents are still alive.
    auto* child = new Statistics("child");
    Statistics other("child");
    child->SetParent(&a);
    other.SetParent(&a);
    EXPECT_EQ(a.FindChild("child"), child); // the first of a name
    EXPECT_EQ(a.GetChildren().GetQuantity(), 2);

    // A node has one parent at a time: joining b takes it out of a, and the other node of the same
    // name becomes the first match there.
    child->SetParent(&b);
    EXPECT_EQ(a.GetChildren().GetQuantity(), 1);
    EXPECT_EQ(a.FindChild("child"), &other);
    EXPECT_EQ(b.FindChild("child"), child);
    EXPECT_EQ(child->GetParent(), &b);

    // The destructor must take the node out of its parent's list, or b would keep a dangling
    // pointer.
    delete child;
    EXPECT_EQ(b.GetChildren().GetQuantity(), 0);
    EXPECT_EQ(b.FindChild("child"), nullptr);

    child = new Statistics("orphan");
    child->AttachToRoot();
    ASSERT_NE(GetStatisticsRoot(), nullptr);
    EXPECT_STREQ(GetStatisticsRoot()->GetName().GetText(), "root");
    EXPECT_EQ(child->GetParent(), GetStatisticsRoot());
    DeleteStatisticsRoot(); // before its child: the child must not point at it
    EXPECT_EQ(GetStatisticsRoot(), nullptr);
    EXPECT_EQ(child->GetParent(), nullptr);
    // The root does not delete its children, so this node still belongs to the test.
    delete child;
}

TEST_F(StatisticsTest, PrintMergesValuesByNameDeepestFirst)
{
    Statistics top("top");
    Statistics left("left"), right("right"), deep("deep");
    left.SetParent(&top);
    right.SetParent(&top);
    deep.SetParent(&right);

    StatisticsValue* own = top.AddValue("frame");
    StatisticsValue* leftDraw = left.AddValue("draw");
    StatisticsValue* rightDraw = right.AddValue("draw");
    StatisticsValue* deepCull = deep.AddValue("cull");
    right.AddValue("idle"); // never sampled: not printed
    for (double x : {1.0, 3.0})
        leftDraw->AddSample(x);
    for (double x : {0.5, 2.0})
        rightDraw->AddSample(x);
    deepCull->AddSample(0.0625);
    own->AddSample(16.6666);

    // Children come before a node's own values, and a name keeps the place where it was first met.
    // So draw is listed from left, cull from deep, the draw of right joins the first line, and
    // frame comes last. For draw the sum is 1 + 3 + 0.5 + 2 = 6.5 from four samples.
    EXPECT_STREQ(top.Print().GetText(), "draw,0.500,3.000,6.500,4\n"
                                        "cull,0.062,0.062,0.062,1\n"
                                        "frame,16.667,16.667,16.667,1\n");
    // Printing from right leaves out its sibling: deep comes first with cull, then the two draw
    // samples of right itself. 0.0625 lies halfway between two results of three decimals and comes
    // out as 0.062.
    EXPECT_STREQ(right.Print().GetText(), "cull,0.062,0.062,0.062,1\n"
                                          "draw,0.500,2.000,2.500,2\n");

    // The reset is meant for the whole tree, so top is placed under the root first. Values are
    // emptied, not deleted, which is why leftDraw can take a sample afterwards.
    top.AttachToRoot();
    ResetAllStatistics();
    EXPECT_STREQ(top.Print().GetText(), "");
    leftDraw->AddSample(4.0);
    EXPECT_STREQ(top.Print().GetText(), "draw,4.000,4.000,4.000,1\n");
}

TEST_F(StatisticsTest, SectionsAreTimedBackToBack)
{
    StatisticsSectionTimer timer("Application");
    timer.BeginSection("network");
    Advance(10);
    // Beginning a section also ends the one that is running, so network gets its 10 ticks here
    // without a call to EndSection.
    timer.BeginSection("modedraw");
    Advance(5);
    timer.BeginSection("network");
    Advance(20);
    timer.EndSection();
    Advance(1000); // outside any section
    // With no section running this must add nothing; otherwise the 1000 ticks would turn up in a
    // line.
    timer.EndSection();
    // The total is a sample supplied by the caller, not a sum made by the timer. It is listed
    // first although it is sampled last, because its value exists before the sections do.
    timer.GetTotalElapsed()->AddSample(0.035);

    EXPECT_STREQ(timer.Print().GetText(), "TotalElapsed,0.035,0.035,0.035,1\n"
                                          "network,0.010,0.020,0.030,2\n"
                                          "modedraw,0.005,0.005,0.005,1\n");
}

TEST_F(StatisticsTest, SectionNamesAreMatchedByTextNotOnlyByAddress)
{
    StatisticsSectionTimer timer("t");
    std::string buffer = "alpha";
    // alpha gets 1 tick through the buffer and 2 through the literal, so both must land in one
    // value with count 2 and sum 0.003.
    timer.BeginSection(buffer.c_str());
    Advance(1);
    timer.BeginSection("alpha"); // other address, same section
    Advance(2);
    // The new text has the same length and reuses the string's storage. A lookup by address alone
    // would add omega's 4 ticks to alpha.
    buffer = "omega"; // same address, other section
    timer.BeginSection(buffer.c_str());
    Advance(4);
    timer.EndSection();
    EXPECT_STREQ(timer.Print().GetText(), "alpha,0.001,0.002,0.003,2\n"
                                          "omega,0.004,0.004,0.004,1\n");
}

TEST_F(StatisticsTest, FrozenSectionTimerRecordsNothingAndRestartsCleanly)
{
    StatisticsSectionTimer timer("Application");
    timer.AttachToRoot();
    timer.BeginSection("a");
    Advance(7);
    // Section a has run for 7 ticks by now, yet no sample may come of it, and b, begun while
    // frozen, leaves none either.
    SetStatisticsFrozen(true); // drops the running section
    EXPECT_TRUE(timer.IsFrozen());
    timer.BeginSection("b");
    Advance(3);
    timer.EndSection();
    SetStatisticsFrozen(false);
    EXPECT_STREQ(timer.Print().GetText(), "");

    // Ticks between the thaw and the next section belong to nobody. If the timer kept an old
    // start, c would show more than 0.002.
    Advance(100);
    timer.BeginSection("c");
    Advance(2);
    timer.EndSection();
    EXPECT_STREQ(timer.Print().GetText(), "c,0.002,0.002,0.002,1\n");
}

TEST_F(StatisticsTest, NestedRegionGivesOneSampleFromTheLastStart)
{
    StatisticsTimer timer("Renderer");
    timer.Start("draw");
    Advance(100);
    // Starting a running region again raises its depth and moves its start. Draw is therefore
    // timed from tick 100 to tick 160, giving 0.060, and the first 100 ticks are dropped.
    timer.Start("draw");
    Advance(30);
    timer.Start("cull");
    Advance(10);
    EXPECT_EQ(timer.Stop("cull"), 0);
    // Stop answers the depth that is left. A sample is taken when the depth reaches 0, so this
    // inner stop records nothing.
    EXPECT_EQ(timer.Stop("draw"), 1);
    Advance(20);
    EXPECT_EQ(timer.Stop("draw"), 0);
    EXPECT_EQ(timer.Stop("draw"), 0); // one stop too many
    EXPECT_EQ(timer.Stop("never"), 0);
    EXPECT_STREQ(timer.Print().GetText(), "draw,0.060,0.060,0.060,1\n"
                                          "cull,0.010,0.010,0.010,1\n");
}

// Regions are found by the address of their name first; a buffer that is
// reused for another name must still reach the region of its current text.
TEST_F(StatisticsTest, RegionNamedByAReusedBufferFollowsItsText)
{
    StatisticsTimer timer("Renderer");
    char name[8] = "draw";
    timer.Start(name);
    Advance(10);
    // The address still stands for draw but the text is now cull. Stop must go by the text and
    // leave draw running.
    std::strcpy(name, "cull");
    EXPECT_EQ(timer.Stop(name), 0); // "cull" was never started
    timer.Start(name);
    Advance(5);
    EXPECT_EQ(timer.Stop(name), 0);
    std::strcpy(name, "draw");
    // Draw has run since its own start, through both advances: 10 + 5 = 15 ticks.
    EXPECT_EQ(timer.Stop(name), 0);
    EXPECT_STREQ(timer.Print().GetText(), "draw,0.015,0.015,0.015,1\n"
                                          "cull,0.005,0.005,0.005,1\n");
}

// Several regions named through literals and through one buffer that is
// reused: each step must reach the region of the text it holds, whether or
// not the address is the one the step before used.
TEST_F(StatisticsTest, ManyRegionsAreFoundByTheirTextWhateverTheAddress)
{
    StatisticsTimer timer("Renderer");
    char buffer[8] = "";
    // One call on the timer. For a start, depth is not looked at.
    struct Step
    {
        bool start;
        const char* text; // null: the buffer, after copying in bufferText
        const char* bufferText;
        int advance;
        int depth; // what Stop answers
    };
    // The steps switch between literals and the buffer in mid-region: b is started through the
    // buffer and again through a literal, then stopped through the buffer with answer 1. The name
    // x is not started at all and must answer 0.
    const Step steps[] = {
        {true, "a", nullptr, 1, 0},  {true, nullptr, "b", 2, 0},  {false, "a", nullptr, 0, 0},
        {true, nullptr, "c", 4, 0},  {true, "b", nullptr, 8, 0},  {false, nullptr, "b", 0, 1},
        {false, nullptr, "x", 0, 0}, {false, nullptr, "c", 0, 0}, {false, "b", nullptr, 0, 0},
        {true, nullptr, "a", 16, 0}, {true, "a", nullptr, 32, 0}, {false, nullptr, "a", 0, 1},
        {false, "a", nullptr, 0, 0}, {false, nullptr, "a", 0, 0},
    };
    for (const Step& step : steps)
    {
        const char* text = step.text;
        if (!text)
        {
            // Copied just before use, since the steps without a literal share this one address and
            // overwrite each other's text.
            std::strcpy(buffer, step.bufferText);
            text = buffer;
        }
        if (step.start)
            timer.Start(text);
        else
            EXPECT_EQ(timer.Stop(text), step.depth) << (step.text ? step.text : step.bufferText);
        // Time moves after the step, so advance is the gap before the next one.
        Advance(step.advance);
    }
    // a: 1 + 2, then 32 from its second start; b: 8 from its second start;
    // c: 4 + 8.
    EXPECT_STREQ(timer.Print().GetText(), "a,0.003,0.032,0.035,2\n"
                                          "b,0.008,0.008,0.008,1\n"
                                          "c,0.012,0.012,0.012,1\n");
}

// The node lists a timer's region values among its other values in creation
// order and deletes only the others (the sanitiser build sees a double free).
TEST_F(StatisticsTest, RegionValuesAreListedInCreationOrderAmongTheNodesValues)
{
    // Made with new so that it can be deleted while the second timer below is still in use.
    auto* timer = new StatisticsTimer("t");
    timer->AddValue("before")->AddSample(1.0);
    timer->Start("first");
    Advance(2);
    timer->Stop("first");
    timer->AddValue("between")->AddSample(3.0);
    timer->Start("second");
    Advance(4);
    timer->Stop("second");
    timer->Start(nullptr); // the empty name
    Advance(5);
    timer->Stop("");
    timer->AddValue("after")->AddSample(6.0);
    EXPECT_STREQ(timer->Print().GetText(), "before,1.000,1.000,1.000,1\n"
                                           "first,0.002,0.002,0.002,1\n"
                                           "between,3.000,3.000,3.000,1\n"
                                           "second,0.004,0.004,0.004,1\n"
                                           ",0.005,0.005,0.005,1\n"
                                           "after,6.000,6.000,6.000,1\n");

    // Another timer timing the same regions keeps its own values.
    StatisticsTimer other("u");
    other.Start("first");
    Advance(7);
    other.Stop("first");
    EXPECT_STREQ(other.Print().GetText(), "first,0.007,0.007,0.007,1\n");
    // The second timer has regions of the same name. Its values must outlive the first timer.
    delete timer;
    EXPECT_STREQ(other.Print().GetText(), "first,0.007,0.007,0.007,1\n");
}

TEST_F(StatisticsTest, FreezingClosesRegions)
{
    StatisticsTimer timer("Renderer");
    timer.AttachToRoot();
    timer.Start("draw");
    timer.Start("draw");
    // Closes both levels of draw at once, and the start that follows must not open it again while
    // frozen.
    SetStatisticsFrozen(true);
    timer.Start("draw");
    EXPECT_EQ(timer.Stop("draw"), 0);
    SetStatisticsFrozen(false);
    EXPECT_EQ(timer.Stop("draw"), 0); // the depth went to 0 with the freeze
    EXPECT_STREQ(timer.Print().GetText(), "");

    // Must count from depth 0. Had the old depth of 2 survived, the stop below would answer 2 and
    // record no sample.
    timer.Start("draw");
    Advance(8);
    EXPECT_EQ(timer.Stop("draw"), 0);
    EXPECT_STREQ(timer.Print().GetText(), "draw,0.008,0.008,0.008,1\n");
}

} // namespace

namespace
{

// Objects are made on loading threads too, and each times its first regions
// as it is made: region names from many threads at once.
TEST_F(StatisticsTest, TimersOnSeveralThreadsMakeTheirRegionsSafely)
{
    constexpr int Threads = 4;
    constexpr int Names = 300;
    // Sized before the threads start and never resized by them. Each worker writes just its own
    // slots, from t * Names on (thread 2 has 600 to 899), so no lock is needed.
    std::vector<std::string> firstLines(Threads * Names);
    std::vector<std::thread> workers;
    for (int t = 0; t < Threads; ++t)
    {
        workers.emplace_back(
            [t, &firstLines]
            {
                for (int i = 0; i < Names; ++i)
                {
                    const std::string name = "region " + std::to_string(t) + "." + std::to_string(i);
                    // The timer is local to one pass of one thread, so the strain falls on what
                    // timers share: 1200 different region names are made in all.
                    StatisticsTimer timer("object");
                    timer.Start(name.c_str());
                    // The fake counter stands still here, so the sample is 0 seconds long. It
                    // still counts as a sample, and the region is printed.
                    timer.Stop(name.c_str());
                    const std::string printed = timer.Print().GetText();
                    // The text before the first comma is the region's name, which shows whether
                    // the threads mixed up names.
                    firstLines[t * Names + i] = printed.substr(0, printed.find(','));
                }
            });
    }
    for (std::thread& worker : workers)
        worker.join();
    for (int t = 0; t < Threads; ++t)
    {
        for (int i = 0; i < Names; ++i)
            EXPECT_EQ(firstLines[t * Names + i], "region " + std::to_string(t) + "." + std::to_string(i));
    }
}

} // namespace
