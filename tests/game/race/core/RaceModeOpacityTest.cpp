// Stale replays stop, stopped replays are hidden, and other racers fade out
// near the focus racer.

#include "game/race/RaceTestSupport.h"

#include <gtest/gtest.h>

using namespace RaceTesting;

namespace
{

class RaceModeOpacityTest : public ::testing::Test, public RaceFixtureBase
{
protected:
    void SetUp() override { ASSERT_TRUE(started); }
};

} // namespace

TEST_F(RaceModeOpacityTest, AReplayStopsInTheFirstStepBeyondItsAllowedLead)
{
    struct StaleCase
    {
        const char* what;
        RaceData::RunStatus status;
        bool replaying;
        // Run time before the first step; each step adds 10 ms. The
        // recorded run took 1000 ms.
        int runTime;
        int steps;
        RaceData::RunStatus after;
    };
    const StaleCase cases[] = {
        // 9980, 9990 and 10000 ms over the record are allowed, 10010 is not.
        {"finished", RaceData::Finished, true, 1000 + 10000 - 20, 3, RaceData::Stopped},
        {"out", RaceData::Out, true, 1000 + 5000 - 20, 3, RaceData::Stopped},
        {"out, long over", RaceData::Out, true, 1000 + 5000 + 1, 0, RaceData::Stopped},
        {"running", RaceData::Running, true, 1000 + 50000, 5, RaceData::Running},
        {"finished, not a replay", RaceData::Finished, false, 1000 + 50000, 5, RaceData::Finished},
    };
    for (const StaleCase& c : cases)
    {
        SCOPED_TRACE(c.what);
        TestRaceMode mode(&journal);
        FakeRacer* racer = mode.AddRacer("r");
        if (c.replaying)
            racer->SetRecorded(1000);
        racer->GetRecord()->mStatus = c.status;
        racer->runTime = c.runTime;
        racer->stepsNeeded = 5;
        mode.Update(0.05);
        EXPECT_EQ(racer->stepsTaken, c.steps);
        EXPECT_EQ(racer->GetRecord()->mStatus, c.after);
        // A stopped replay is not drawn.
        EXPECT_EQ(racer->opacity, c.after == RaceData::Stopped ? 0.0f : 1.0f);
        // Nor stepped again.
        const int taken = racer->stepsTaken;
        mode.Update(0.05);
        if (c.after == RaceData::Stopped)
        {
            EXPECT_EQ(racer->stepsTaken, taken);
        }
    }
}

TEST_F(RaceModeOpacityTest, OtherRacersFadeNearTheFocusRacer)
{
    TestRaceMode mode(&journal);
    FakeRacer* focus = mode.AddRacer("focus");
    focus->place = Fm3::Vector3f(10.0f, 0.0f, 10.0f);
    mode.SetFocusAvatar(focus);
    struct FadeCase
    {
        float distance;
        float alpha;
    };
    const FadeCase cases[] = {{2.0f, 0.28f}, {1.0f, 0.0f}, {0.5f, 0.0f}, {3.0f, 0.56f}, {3.5f, 0.7f}, {20.0f, 0.7f}};
    for (const FadeCase& c : cases)
    {
        SCOPED_TRACE(c.distance);
        FakeRacer other(&mode, "other", nullptr);
        other.place = focus->place + Fm3::Vector3f(0.0f, 0.0f, c.distance);
        mode.UpdateAvatarOpacity(&other);
        EXPECT_NEAR(other.opacity, c.alpha, 1e-6f);
    }
    mode.UpdateAvatarOpacity(focus);
    EXPECT_EQ(focus->opacity, 1.0f);

    // Without a focus racer nobody fades.
    mode.SetFocusAvatar(nullptr);
    FakeRacer near(&mode, "near", nullptr);
    near.place = focus->place;
    mode.UpdateAvatarOpacity(&near);
    EXPECT_EQ(near.opacity, 1.0f);
}
