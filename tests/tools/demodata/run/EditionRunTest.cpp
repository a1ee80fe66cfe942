#include "engine/foundation/LogCapture.h"
#include "game/physics/controller/SkierController.h"
#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/record/RaceJumpEvent.h"
#include "game/physics/skier/Skier.h"
#include "tools/demodata/EditionTestSupport.h"
#include "tools/demodata/run/DemoRun.h"
#include "tools/demodata/run/EditionPilot.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/track/EditionTrack.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// The edition's data set, written once for all the runs.
class EditionRunTest : public ::testing::TestWithParam<int>
{
protected:
    static void SetUpTestSuite()
    {
        log = std::make_unique<LogTesting::LogCapture>();
        folder = log->directory + "/demo";
        written = EditionTesting::WriteEdition(folder);
    }
    static void TearDownTestSuite() { log.reset(); }

    void SetUp() override
    {
        ASSERT_TRUE(written);
        for (const DemoData::EditionTrack& candidate : DemoData::EditionTrack::All())
        {
            if (candidate.config.id == GetParam())
                track = candidate;
        }
        ASSERT_EQ(track.config.id, GetParam());
        data.track.id = GetParam();
        std::string error;
        ASSERT_TRUE(data.Load(folder, error)) << error;
    }

    // A run of the track's pilot.
    std::unique_ptr<DemoData::DemoRun> PilotRun(DemoData::EditionPilot& pilot)
    {
        auto run = std::make_unique<DemoData::DemoRun>(data, 0, 1234);
        Fm3::Skier* skier = &run->GetSkier();
        run->SetPilot([&pilot, skier](double time) { pilot.Steer(time, *skier); });
        return run;
    }

    static inline std::unique_ptr<LogTesting::LogCapture> log;
    static inline std::string folder;
    static inline bool written = false;
    DemoData::EditionTrack track;
    DemoData::DemoDataSet data;
};

struct PilotRunResult
{
    std::vector<int> checkpointEvents;
    int takeOffs = 0;
    double longestJump = 0.0;
    int status = -1;
    int finalTime = 0;
    std::vector<int> checkpointTimes;
    double topSpeedKmh = 0.0;
    // How long the jump key was held each time, in seconds, and the race
    // times it went up.
    std::vector<float> jumpHolds;
    std::vector<double> releaseTimes;
    // The race times the skier left the ground.
    std::vector<double> takeOffTimes;
};

// The pilot takes the skier from the start through every gate and
// checkpoint to the finish, jumping on the way, and a second run gives the
// same times to the millisecond.
TEST_P(EditionRunTest, ThePilotsRunJumpsPassesEveryCheckpointAndFinishesAlikeTwice)
{
    PilotRunResult results[2];
    for (PilotRunResult& result : results)
    {
        DemoData::EditionPilot pilot(track);
        std::unique_ptr<DemoData::DemoRun> run = PilotRun(pilot);
        ASSERT_TRUE(run->GetSkier().IsSetUp());
        EXPECT_EQ(run->GetRaceMode().gates.GetQuantity(), track.gateCount);
        Fm3::SkierController* controller = run->GetSkier().GetController();
        ASSERT_NE(controller, nullptr);
        // The race time of the step being taken.
        double now = 0.0;
        Fm3::Skier* skier = &run->GetSkier();
        run->SetPilot(
            [&pilot, skier, &now](double time)
            {
                now = time;
                pilot.Steer(time, *skier);
            });
        float holding = 0.0f;
        bool wasOnGround = true;
        run->SetStepObserver(
            [controller, &holding, &wasOnGround, &now, &result]
            {
                if (controller->jumpHold > 0.0f)
                    holding = controller->jumpHold;
                else if (holding > 0.0f)
                {
                    result.jumpHolds.push_back(holding);
                    result.releaseTimes.push_back(now);
                    holding = 0.0f;
                }
                if (wasOnGround && !controller->onGround)
                    result.takeOffTimes.push_back(now);
                wasOnGround = controller->onGround;
            });
        run->RunToEnd(120.0, {}, 0.02,
                      [&result](Fm3::Event& event)
                      {
                          if (auto* checkpoint = dynamic_cast<RaceCheckpointEvent*>(&event))
                              result.checkpointEvents.push_back(checkpoint->mCheckpointIndex);
                          if (auto* jump = dynamic_cast<RaceJumpEvent*>(&event))
                          {
                              result.takeOffs += jump->mLanded ? 0 : 1;
                              if (jump->mLanded && jump->mAirDistance > result.longestJump)
                                  result.longestJump = jump->mAirDistance;
                          }
                      });
        const RaceData& record = *run->GetSkier().GetRecord();
        result.status = record.mStatus;
        result.finalTime = record.mFinalTime;
        for (int i = 0; i < record.mCheckpointTimes.GetQuantity(); ++i)
            result.checkpointTimes.push_back(record.mCheckpointTimes[i]);
        result.topSpeedKmh = record.mTopSpeed * 0.0036;
    }
    const PilotRunResult& first = results[0];
    EXPECT_EQ(first.status, RaceData::Finished);
    std::vector<int> indices;
    for (std::size_t i = 0; i < track.config.checkpoints.size(); ++i)
        indices.push_back(static_cast<int>(i));
    EXPECT_EQ(first.checkpointEvents, indices);
    // The key is held through the skier's press into the snow (from 0.7 s
    // to 1 s of holding) at every kicker.
    EXPECT_EQ(first.jumpHolds.size(), track.jumps.size());
    for (float hold : first.jumpHolds)
        EXPECT_GE(hold, 1.0f);
    // Each press ends in a take-off: the skier springs off within a moment
    // of the key going up, not somewhere else along the course.
    for (double release : first.releaseTimes)
    {
        const bool springs =
            std::any_of(first.takeOffTimes.begin(), first.takeOffTimes.end(),
                        [release](double t) { return t >= release - 0.1 && t <= release + 0.3; });
        EXPECT_TRUE(springs) << "no take-off near the key's release at " << release << " s";
    }
    EXPECT_GE(first.takeOffs, static_cast<int>(track.jumps.size()));
    EXPECT_GT(first.longestJump, 2.0);
    EXPECT_LT(first.topSpeedKmh, track.speedLimit);
    EXPECT_GT(first.finalTime, 0);

    EXPECT_EQ(results[1].status, first.status);
    EXPECT_EQ(results[1].finalTime, first.finalTime);
    EXPECT_EQ(results[1].checkpointTimes, first.checkpointTimes);
}

// After the finish line the run-out brings the skier to a halt: from a
// second after the line on it never goes as fast as it crossed it.
TEST_P(EditionRunTest, TheRunOutKeepsTheSkierBelowItsFinishSpeed)
{
    DemoData::EditionPilot pilot(track);
    std::unique_ptr<DemoData::DemoRun> run = PilotRun(pilot);
    std::vector<DemoData::RunSample> samples;
    run->Run(60.0, {}, 0.02, [&samples](const DemoData::RunSample& s) { samples.push_back(s); });
    ASSERT_EQ(run->GetSkier().GetRecord()->mStatus, RaceData::Finished);
    const double finishTime = run->GetSkier().GetRecord()->mFinalTime / 1000.0;
    int finishSpeed = -1;
    int fastestAfter = 0;
    for (const DemoData::RunSample& s : samples)
    {
        if (finishSpeed < 0 && s.time >= finishTime)
            finishSpeed = s.speed;
        if (s.time >= finishTime + 1.0 && s.speed > fastestAfter)
            fastestAfter = s.speed;
    }
    ASSERT_GT(finishSpeed, 0);
    EXPECT_LT(fastestAfter, finishSpeed);
    EXPECT_LT(samples.back().speed, finishSpeed / 4);
    // It stays on the track's snow.
    const Fm3::Vector3f at = run->GetSkier().GetPosition();
    EXPECT_LT(at.z, track.LastZ());
    EXPECT_GT(at.y, track.Height(at.x, at.z) - 1.5f);
}

// A skier steered hard to one side all the way down is held by the nets at
// the edge: it never gets far beyond the piste, never falls below the snow,
// and never goes faster than the track's limit.
TEST_P(EditionRunTest, ASkierSteeredHardToEachSideIsStoppedByTheEdge)
{
    for (int side : {0, 1})
    {
        SCOPED_TRACE(side == 0 ? "steered left (+x)" : "steered right (-x)");
        DemoData::DemoRun run(data, 0, 1234);
        const std::vector<DemoData::ScriptedInput> script = {{0.0, 2, 1}, {3.0, 2, 0}, {3.0, side, 1}};
        Fm3::Skier& skier = run.GetSkier();
        float farthest = 0.0f;
        float deepest = 0.0f;
        int fastest = 0;
        run.Run(40.0, script, 0.02,
                [&](const DemoData::RunSample& s)
                {
                    const Fm3::Vector3f at = skier.GetPosition();
                    const float beyond = std::fabs(at.x - track.CentreX(at.z)) - track.halfWidth;
                    farthest = beyond > farthest ? beyond : farthest;
                    const float below = track.Height(at.x, at.z) - at.y;
                    deepest = below > deepest ? below : deepest;
                    fastest = s.speed > fastest ? s.speed : fastest;
                });
        EXPECT_LT(farthest, 6.0f);
        EXPECT_LT(deepest, 1.5f);
        EXPECT_LT(fastest * 0.0036, track.speedLimit);
    }
}

INSTANTIATE_TEST_SUITE_P(Tracks, EditionRunTest, ::testing::Values(18, 7),
                         [](const ::testing::TestParamInfo<int>& info)
                         { return "Track" + std::to_string(info.param); });

} // namespace
