// One agreed step count for all racers, the events of a step handed to the
// application before the next step, the histories, and the frame without
// racers.

#include "engine/foundation/LineCapture.h"
#include "game/race/RaceTestSupport.h"

#include "engine/foundation/log/StatisticsSectionTimer.h"
#include "engine/scene/animation/Controller.h"
#include "game/terrain/grid/VegetationGrid.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace RaceTesting;

namespace
{

// Runs a race mode with fake racers through Update calls and checks how a rendered frame is split
// into steps. Each racer is told how many steps it needs; its count of steps taken and the log
// then show what the mode decided. Racers and the application's event handler write to one shared
// journal, which proves the order of steps, events and deletions. The last test has no racers, so
// just the followers of the camera move.
const char* const NotSynchronized = "cars not synchronized, different number of steps needed";

// Counts the updates and still runs the real one, so the last test can also check the grid's
// centre.
class CountingVegetationGrid : public Fm3::VegetationGrid
{
public:
    explicit CountingVegetationGrid(int* updates) : updates(updates) {}
    void Update(const Fm3::Pointer<Fm3::Camera>& camera) override
    {
        ++*updates;
        VegetationGrid::Update(camera);
    }
    int* updates;
};

class RaceModeStepTest : public ::testing::Test, public RaceFixtureBase
{
protected:
    void SetUp() override { ASSERT_TRUE(started); }

    // If the mode's message were reworded, the checks that expect no line would still pass; just
    // the two cases that expect one would notice.
    static bool Logged(LineCapture& log) { return log.Contains(NotSynchronized); }
};

} // namespace

TEST_F(RaceModeStepTest, EveryRacerTakesTheFirstRacersStepCount)
{
    struct StepCase
    {
        int first;
        int second;
        bool logged;
    };
    // The first racer's need wins in both directions: with 3 and 2 the second takes 3 steps, with
    // 0 and 2 it takes none, and both log the mismatch. A second racer that needs 0 goes along
    // with 3 steps silently.
    const StepCase cases[] = {{3, 0, false}, {3, 2, true}, {3, 3, false}, {0, 2, true}};
    for (const StepCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.first) + " and " + std::to_string(c.second));
        TestRaceMode mode(&journal);
        FakeRacer* a = mode.AddRacer("a");
        FakeRacer* b = mode.AddRacer("b");
        a->stepsNeeded = c.first;
        b->stepsNeeded = c.second;
        LineCapture log;
        mode.Update(0.03);
        EXPECT_EQ(Logged(log), c.logged);
        EXPECT_EQ(a->stepsTaken, c.first);
        EXPECT_EQ(b->stepsTaken, c.first);
    }
}

TEST_F(RaceModeStepTest, AStoppedRacerNeitherStepsNorVotes)
{
    TestRaceMode mode(&journal);
    // Added first and asking for 5, so a mode that took its count from this racer would step the
    // other one 5 times and log 5 against 2. The first racer still running has to set the count.
    FakeRacer* stopped = mode.AddRacer("stopped");
    FakeRacer* running = mode.AddRacer("running");
    stopped->GetRecord()->mStatus = RaceData::Stopped;
    stopped->stepsNeeded = 5;
    running->stepsNeeded = 2;
    LineCapture log;
    mode.Update(0.02);
    EXPECT_FALSE(Logged(log));
    EXPECT_EQ(stopped->stepsTaken, 0);
    EXPECT_EQ(running->stepsTaken, 2);
}

TEST_F(RaceModeStepTest, EventsOfAStepReachTheApplicationBeforeTheNextStep)
{
    TestRaceMode mode(&journal);
    FakeRacer* a = mode.AddRacer("a");
    FakeRacer* b = mode.AddRacer("b");
    a->stepsNeeded = 2;
    b->stepsNeeded = 2;
    a->onStep = [&](int k) { mode.PostEvent(new NamedEvent("a" + std::to_string(k))); };
    b->onStep = [&](int k) { mode.PostEvent(new NamedEvent("b" + std::to_string(k))); };
    application.onEvent = [&](Fm3::Event* event) { journal.push_back("OnEvent " + static_cast<NamedEvent*>(event)->name); };
    mode.Update(0.02);
    // Both racers finish a step before either event is delivered, and events arrive in the order
    // they were posted. Delivery once per frame would instead put all four step entries ahead of
    // a1, b1, a2, b2.
    EXPECT_EQ(journal, (Journal{"a step", "b step", "OnEvent a1", "OnEvent b1", "a step", "b step", "OnEvent a2",
                                "OnEvent b2"}));
    EXPECT_EQ(mode.GetQueuedEventCount(), 0);
}

TEST_F(RaceModeStepTest, AHandlerThatRemovesEveryRacerEndsTheSteppingSafely)
{
    TestRaceMode mode(&journal);
    FakeRacer* a = mode.AddRacer("a");
    FakeRacer* b = mode.AddRacer("b");
    a->stepsNeeded = 3;
    b->stepsNeeded = 3;
    a->onStep = [&](int) { mode.PostEvent(new NamedEvent("first")); };
    b->onStep = [&](int) { mode.PostEvent(new NamedEvent("second")); };
    int handled = 0;
    application.onEvent = [&](Fm3::Event*) {
        ++handled;
        // Runs for both events, so the second call meets a mode without racers. The pointers a and
        // b must not be used after the first call, which deletes the racers.
        mode.RemoveAllAvatars();
    };
    mode.Update(0.03);
    // Both events of the first step are handed on; the racers are gone after
    // the first, and no further step runs.
    EXPECT_EQ(handled, 2);
    EXPECT_EQ(journal, (Journal{"a step", "b step", "a deleted", "b deleted"}));
    EXPECT_EQ(mode.GetAvatarCount(), 0);
    EXPECT_EQ(mode.GetFocusAvatar(), nullptr);
    EXPECT_EQ(mode.GetQueuedEventCount(), 0);
    // The frame that stepped still counts.
    EXPECT_EQ(mode.GetFrameTimes().GetQuantity(), 1);
}

TEST_F(RaceModeStepTest, HistoriesGrowByOneValuePerSteppingFrame)
{
    TestRaceMode mode(&journal);
    EXPECT_EQ(mode.GetFrameTimes().GetGrowBy(), RaceMode::HistoryGrowth);
    EXPECT_EQ(mode.GetStepTimes().GetGrowBy(), RaceMode::HistoryGrowth);
    FakeRacer* racer = mode.AddRacer("a");
    racer->stepsNeeded = 0;
    mode.Update(0.005);
    EXPECT_EQ(mode.GetFrameTimes().GetQuantity(), 0) << "no step, no value";
    racer->stepsNeeded = 2;
    mode.Update(0.02);
    mode.Update(0.02);
    ASSERT_EQ(mode.GetFrameTimes().GetQuantity(), 2);
    ASSERT_EQ(mode.GetStepTimes().GetQuantity(), 2);
    EXPECT_GT(mode.GetFrameTimes()[1], 0.0f);
    EXPECT_GE(mode.GetStepTimes()[1], 0.0f);

    // Every racer stopped in the frame: -1 as its step time.
    TestRaceMode other(&journal);
    FakeRacer* replay = other.AddRacer("replay");
    replay->SetRecorded(0);
    replay->GetRecord()->mStatus = RaceData::Finished;
    replay->runTime = 10001;
    // Asks for one step, so the frame counts as a stepping one, yet the replay stops before taking
    // it. A need of 0 would add no entry at all; here the history grows although stepsTaken stays
    // 0.
    replay->stepsNeeded = 1;
    other.Update(0.01);
    EXPECT_EQ(replay->stepsTaken, 0);
    ASSERT_EQ(other.GetStepTimes().GetQuantity(), 1);
    EXPECT_EQ(other.GetStepTimes()[0], -1.0f);
}

TEST_F(RaceModeStepTest, WithoutRacersNothingStepsButTheFollowersUpdate)
{
    TestRaceMode mode(&journal);
    int gridUpdates = 0;
    mode.mpVegetationGrid = new CountingVegetationGrid(&gridUpdates);
    mode.mpPanoramaCamera = new Fm3::PerspectiveCamera;
    // Three different coordinates make a swapped axis show. The snow is expected at y = 5 + 10 =
    // 15 and z = 6 - 30 = -24, the other followers at the camera itself.
    mode.mpPanoramaCamera->local.SetTranslate(Fm3::Vector3f(4.0f, 5.0f, 6.0f));
    mode.mpSkybox = new Fm3::Node;
    mode.mpSounds = new Fm3::Node;
    mode.mpFallingSnow = new Fm3::Controller;
    Fm3::Pointer<Fm3::Node> flakes(new Fm3::Node);
    // The mode is given just the controller, so it reaches the snow's node through this
    // attachment.
    flakes->AttachController(mode.mpFallingSnow);

    mode.Update(0.02);
    // 30 m ahead along the view axis (a new camera looks down -z) and 10 m up.
    EXPECT_EQ(flakes->local.GetTranslate(), Fm3::Vector3f(4.0f, 15.0f, -24.0f));
    EXPECT_EQ(mode.GetFrameTimes().GetQuantity(), 0);
    EXPECT_EQ(mode.GetStepTimes().GetQuantity(), 0);
    EXPECT_EQ(gridUpdates, 1);
    EXPECT_EQ(mode.mpVegetationGrid->GetCentre(), Fm3::Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(mode.mpSkybox->local.GetTranslate(), Fm3::Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_EQ(mode.GetListener()->position, Fm3::Vector3f(4.0f, 5.0f, 6.0f));
    EXPECT_TRUE(mode.GetListener()->positionChanged);

    // The sections that ran, by name; the physics section only with racers.
    const std::string sections = mode.GetStatistics()->Print().GetText();
    for (const char* name : {"RaceMode::Update per renderframe", "RaceMode::Update debug cam",
                             "RaceMode::Update eco system", "RaceMode::Update skybox", "RaceMode::Update sounds",
                             "RaceMode::Update mpVegetationGrid->Update"})
        EXPECT_NE(sections.find(name), std::string::npos) << name;
    EXPECT_EQ(sections.find("RaceMode::Update physics"), std::string::npos);
}
