#include "game/physics/skier/SkierTestSupport.h"

#include "engine/foundation/LogCapture.h"
#include "engine/foundation/codec/Md5.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/log/LogCategory.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/physics/record/RaceJumpEvent.h"
#include "game/physics/world/PhysicsLogCategories.h"
#include "tools/demodata/DemoDataSet.h"
#include "tools/demodata/DemoRun.h"
#include "tools/demodata/RunFile.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace
{

using namespace Fm3;

std::string Narrow(const std::u16string& text)
{
    std::string out;
    for (char16_t c : text)
        out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// The race events of a run as words, in posting order.
std::function<void(Event&)> EventWords(std::vector<std::string>& words)
{
    return [&words](Event& e) {
        if (e.IsKindOf(RaceStoppedEvent::ClassType()))
            words.push_back("stopped");
        else if (e.IsKindOf(RaceCheckpointEvent::ClassType()))
            words.push_back("checkpoint " + std::to_string(static_cast<RaceCheckpointEvent&>(e).mCheckpointIndex));
        else if (e.IsKindOf(RaceJumpEvent::ClassType()))
            words.push_back(static_cast<RaceJumpEvent&>(e).mLanded ? "landing" : "take-off");
    };
}

// The MD5 of every state record of the stream, in order, as hex.
std::string StateDigest(const KeyEventStream& keys)
{
    std::vector<char> bytes;
    for (int i = 0; i < keys.GetTextRecordCount(); ++i)
    {
        const Array<char>& c = keys.GetTextRecord(i).characters;
        bytes.insert(bytes.end(), c.GetArray(), c.GetArray() + c.GetQuantity());
    }
    unsigned char digest[16];
    ComputeMd5(digest, bytes.data(), bytes.size());
    std::string hex;
    char two[3];
    for (unsigned char b : digest)
    {
        std::snprintf(two, sizeof two, "%02x", b);
        hex += two;
    }
    return hex;
}

TEST(RecordedRunTest, AScriptedRunSavedAndLoadedReplaysBitForBit)
{
    SkierTesting::InstallFactories();
    LogTesting::LogCapture log;
    ASSERT_TRUE(log.opened);
    const int oldLevel = AvatarLogCategory.GetLevel();
    AvatarLogCategory.SetLevel(3);
    const std::string folder = log.directory + "/demo";
    std::string error;
    ASSERT_TRUE(DemoData::DemoDataSet::Write(folder, error)) << error;
    DemoData::DemoDataSet data;
    ASSERT_TRUE(data.Load(folder, error)) << error;

    const std::string file = log.directory + "/run.fmof";
    std::vector<std::string> recordedEvents;
    Pointer<RaceData> recorded;
    std::string digest;
    {
        DemoData::DemoRun run(data, 0, 1234);
        ASSERT_TRUE(run.GetSkier().IsSetUp());
        run.RunToEnd(120.0, DemoData::DemoRun::RecordScript(120.0), 0.02, EventWords(recordedEvents));
        ASSERT_TRUE(DemoData::RunFile::Save(file, *run.GetSkier().GetRecord(), error)) << error;
        digest = StateDigest(*run.GetSkier().GetRecord()->mpKeyEvents);
    }
    recorded = DemoData::RunFile::Load(file, error);
    ASSERT_TRUE(recorded) << error;
    EXPECT_EQ(recorded->mStatus, RaceData::Finished);
    ASSERT_EQ(recorded->mCheckpointTimes.GetQuantity(), 4);
    EXPECT_EQ(recorded->mFinalTime, recorded->mCheckpointTimes[3]);
    EXPECT_GE(recorded->mpKeyEvents->GetTextRecordCount(), 10);
    EXPECT_EQ(StateDigest(*recorded->mpKeyEvents), digest);
    // Pinned: a change here means the physics or the rules changed.
    EXPECT_EQ(digest, "e0ceee26e5595a687685ae1e16ed2faf");

    std::vector<std::string> replayedEvents;
    DemoData::DemoRun replay(data, recorded.Get());
    ASSERT_TRUE(replay.GetSkier().IsSetUp());
    replay.RunToEnd(recorded->mFinalTime / 1000.0 + 15.0, {}, 0.02, EventWords(replayedEvents));
    AvatarLogCategory.SetLevel(oldLevel);

    int count = 0;
    EXPECT_TRUE(replay.StateRecordsMatch(count));
    EXPECT_EQ(count, recorded->mpKeyEvents->GetTextRecordCount());
    const RaceData& own = *replay.GetSkier().GetRecord();
    EXPECT_EQ(own.mStatus, recorded->mStatus);
    EXPECT_EQ(own.mFinalTime, recorded->mFinalTime);
    EXPECT_EQ(own.mDistance, recorded->mDistance);
    EXPECT_EQ(own.mTopSpeed, recorded->mTopSpeed);
    ASSERT_EQ(own.mCheckpointTimes.GetQuantity(), recorded->mCheckpointTimes.GetQuantity());
    for (int i = 0; i < own.mCheckpointTimes.GetQuantity(); ++i)
        EXPECT_EQ(own.mCheckpointTimes[i], recorded->mCheckpointTimes[i]);
    EXPECT_EQ(replayedEvents, recordedEvents);
    EXPECT_GE(recordedEvents.size(), 5u);
    EXPECT_EQ(recordedEvents.back(), "stopped");
    const std::string text = Narrow(log.Text());
    EXPECT_EQ(text.find("PHYSICS ASYNCHRONOUS"), std::string::npos);
    EXPECT_NE(text.find("|avatar|finish line reached"), std::string::npos);
}

} // namespace
