/*
 * Records runs on demo data, saves them, loads them again and re-simulates them, expecting the
 * same physics state, race figures and events. The recording run writes a run file; the replay is
 * built from the loaded record, is given no script or pilot, and compares its state records with
 * the recorded ones. RunResults gathers what can be observed during a run and turns it into one
 * text, so that two runs, even in two processes, can be compared as strings. One test starts this
 * program again as a child, which finds its folder through an environment variable. The last test
 * feeds unreadable or malformed input to the loaders and checks the error texts.
 */
#include "tools/demodata/EditionTestSupport.h"
#include "game/physics/skier/SkierTestSupport.h"

#include "engine/foundation/LogCapture.h"
#include "engine/foundation/codec/Md5.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "engine/foundation/log/LogCategory.h"
#include "game/physics/attachment/AttachmentHolder.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/flag/DynamicFlag.h"
#include "game/physics/race/RaceStoppedEvent.h"
#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/physics/record/RaceJumpEvent.h"
#include "game/physics/world/PhysicsLogCategories.h"
#include "game/physics/world/PhysicsWorld.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/run/DemoRaceMode.h"
#include "tools/demodata/run/DemoRun.h"
#include "tools/demodata/run/RunFile.h"
#include "tools/demodata/run/TrainingPilot.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// POSIX leaves the declaration of this variable to the program; the child's environment is copied
// from it below.
extern char** environ;

namespace
{

using namespace Fm3;

// Anything beyond ASCII becomes '?', which leaves the ASCII log lines searched for below intact.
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
    // The words are captured by reference, so the vector must outlive the run that calls this.
    // Events of other kinds add nothing; a checkpoint event with index 2 adds "checkpoint 2".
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
std::string Hex(const unsigned char digest[16])
{
    std::string hex;
    // Room for two digits and the terminating null. Small bytes are padded, 0x0a giving "0a", so
    // 16 bytes make 32 characters in all cases.
    char two[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// Joins the characters of all text records without separators and hashes them once. The digest
// thus covers content and order but not where one record ends, which is why the number of records
// is compared separately.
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
    return Hex(digest);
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
    ASSERT_TRUE(EditionTesting::WriteDemoDataSet(folder, error)) << error;
    DemoData::DemoDataSet data;
    ASSERT_TRUE(data.Load(folder, error)) << error;

    const std::string file = log.directory + "/run.fmof";
    std::vector<std::string> recordedEvents;
    Pointer<RaceData> recorded;
    std::string digest;
    {
        // The recording run lives only in this block. The replay later has just the file and the
        // data set to go by, with nothing left over from the first skier.
        DemoData::DemoRun run(data, 0, 1234);
        ASSERT_TRUE(run.GetSkier().IsSetUp());
        run.RunToEnd(120.0, DemoData::DemoRun::RecordScript(120.0), 0.02, EventWords(recordedEvents));
        ASSERT_TRUE(DemoData::RunFile::Save(file, *run.GetSkier().GetRecord(), error)) << error;
        // Taken from the live record, to be compared with the digest of the loaded one: equality
        // shows that saving and loading kept the state records intact.
        digest = StateDigest(*run.GetSkier().GetRecord()->mpKeyEvents);
    }
    recorded = DemoData::RunFile::Load(file, error);
    ASSERT_TRUE(recorded) << error;
    EXPECT_EQ(recorded->mStatus, RaceData::Finished);
    // The count is asserted because index 3 is read next: the last of the four times must also be
    // the final time.
    ASSERT_EQ(recorded->mCheckpointTimes.GetQuantity(), 4);
    EXPECT_EQ(recorded->mFinalTime, recorded->mCheckpointTimes[3]);
    EXPECT_GE(recorded->mpKeyEvents->GetTextRecordCount(), 10);
    EXPECT_EQ(StateDigest(*recorded->mpKeyEvents), digest);
    // Pinned: a change here means the physics or the rules changed.
    EXPECT_EQ(digest, "e0ceee26e5595a687685ae1e16ed2faf");

    std::vector<std::string> replayedEvents;
    DemoData::DemoRun replay(data, recorded.Get());
    ASSERT_TRUE(replay.GetSkier().IsSetUp());
    // The final time is in milliseconds, so it is divided by 1000 and given 15 s more: 60000 would
    // give 75.0. The script is empty because the input comes from the record.
    replay.RunToEnd(recorded->mFinalTime / 1000.0 + 15.0, {}, 0.02, EventWords(replayedEvents));
    AvatarLogCategory.SetLevel(oldLevel);

    int count = 0;
    EXPECT_TRUE(replay.StateRecordsMatch(count));
    // A match over only some of the records is not enough; as many must have been compared as the
    // recording holds.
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
    // The capture spans both the recording and the replay, so neither may have logged this line.
    EXPECT_EQ(text.find("PHYSICS ASYNCHRONOUS"), std::string::npos);
    EXPECT_NE(text.find("|avatar|finish line reached"), std::string::npos);
}

// What two processes compare of a run: the record's figures, the state
// records' MD5, whether the log holds the asynchrony line, the race events
// and the whole world's state digest after every step, a line each.
struct RunResults
{
    // Filled through EventWords, which keeps a reference to this vector.
    std::vector<std::string> events;
    std::vector<std::string> worldDigests;
    // Steps after which simulated gate flags stood in the world, and the
    // most flag bodies at once.
    int flagSteps = 0;
    // Steps after which a flag's chain was moving: something struck it.
    int flagSwingSteps = 0;
    int mostFlagBodies = 0;
    // How often the world went from flag bodies to none.
    int flagsTakenDown = 0;
    // The count after the previous step, needed to notice the step on which the flags go.
    int lastFlagBodies = 0;
    // Called after every step, after the counts.
    std::function<void()> afterStep;

    // Collects the world's digest after every step of the run.
    void Observe(DemoData::DemoRun& run)
    {
        // The observer holds this object's address and a reference to the run, so the results must
        // stay in place for as long as the run is stepped.
        run.SetStepObserver([this, &run] {
            const PhysicsWorld& world = *run.GetSkier().GetWorld();
            unsigned char digest[16];
            world.ComputeStateDigest(digest);
            // The step number leads the line, so a difference in the text names the step where the
            // two runs part.
            worldDigests.push_back(std::to_string(world.GetStepCount()) + " " + Hex(digest));
            int flagBodies = 0;
            for (int i = 0; i < world.GetBodies().GetQuantity(); ++i)
            {
                const CollisionProxy* body = world.GetBodies()[i];
                // The kind must be tested first: only a rigid body may be cast and asked for its
                // tag.
                if (body->kind == CollisionProxy::RigidBodyKind &&
                    static_cast<const RigidBody*>(body)->tag == DynamicFlag::BodyTag)
                    ++flagBodies;
            }
            flagSteps += flagBodies > 0 ? 1 : 0;
            // A separate pass that stops at the first moving flag body, so a step counts once
            // however many links swing. Fixed bodies are left out.
            for (int i = 0; i < world.GetBodies().GetQuantity(); ++i)
            {
                const CollisionProxy* body = world.GetBodies()[i];
                if (body->kind != CollisionProxy::RigidBodyKind)
                    continue;
                const auto* flagBody = static_cast<const RigidBody*>(body);
                if (flagBody->tag == DynamicFlag::BodyTag && !flagBody->fixed &&
                    flagBody->momentum.SquaredLength() > 0.0f)
                {
                    ++flagSwingSteps;
                    break;
                }
            }
            mostFlagBodies = std::max(mostFlagBodies, flagBodies);
            // Counts only the change from some to none: body counts of 4, 4, 0, 0, 4, 0 after
            // successive steps give 2. The previous count must therefore be updated after this
            // line.
            flagsTakenDown += lastFlagBodies > 0 && flagBodies == 0 ? 1 : 0;
            lastFlagBodies = flagBodies;
            // Runs last, so the callback sees the counts of the step just made.
            if (afterStep)
                afterStep();
        });
    }

    // Both sides of a comparison go through this one function, so equal runs give equal strings.
    // The log adds only a yes or no. The world lines stand last and in step order, so among them
    // the first difference is the earliest step that went apart.
    std::string Text(const RaceData& record, const std::string& log) const
    {
        std::ostringstream out;
        out << "status " << record.mStatus << "\nfinal time " << record.mFinalTime << "\ndistance "
            << record.mDistance << "\ntop speed " << record.mTopSpeed << "\nfaults " << record.mFaultCount
            << "\ncheckpoints";
        for (int i = 0; i < record.mCheckpointTimes.GetQuantity(); ++i)
            out << ' ' << record.mCheckpointTimes[i];
        out << "\nflag steps " << flagSteps << ' ' << mostFlagBodies << ' ' << flagsTakenDown << ' '
            << flagSwingSteps;
        out << "\nstate records " << record.mpKeyEvents->GetTextRecordCount() << ' '
            << StateDigest(*record.mpKeyEvents) << "\nasynchronous "
            << (log.find("PHYSICS ASYNCHRONOUS") != std::string::npos ? "yes" : "no") << '\n';
        for (const std::string& e : events)
            out << "event " << e << '\n';
        for (const std::string& d : worldDigests)
            out << "world " << d << '\n';
        return out.str();
    }
};

// The first line where the two texts differ, for a readable failure.
std::string FirstDifference(const std::string& a, const std::string& b)
{
    std::istringstream x(a);
    std::istringstream y(b);
    std::string l;
    std::string r;
    for (int line = 1;; ++line)
    {
        const bool more = static_cast<bool>(std::getline(x, l));
        const bool moreToo = static_cast<bool>(std::getline(y, r));
        if (!more && !moreToo)
            return "";
        if (!more || !moreToo || l != r)
            return "line " + std::to_string(line) + ": '" + l + "' against '" + r + "'";
    }
}

// A run on the demo track that keeps just inside the gates' first flags
// and strikes their chains on the way: recorded, saved, loaded and
// re-simulated, with the world's whole state equal after every step.
TEST(RecordedRunTest, ARunThroughTheFlagsReplaysStepByStep)
{
    SkierTesting::InstallFactories();
    LogTesting::LogCapture log;
    ASSERT_TRUE(log.opened);
    const int oldLevel = AvatarLogCategory.GetLevel();
    AvatarLogCategory.SetLevel(3);
    std::string error;
    ASSERT_TRUE(EditionTesting::WriteDemoDataSet(log.directory + "/demo", error)) << error;
    DemoData::DemoDataSet data;
    ASSERT_TRUE(data.Load(log.directory + "/demo", error)) << error;

    // Declared outside the block, because the collected text and counts are still needed when the
    // recording run is gone.
    RunResults recordedResults;
    std::string expected;
    Pointer<RaceData> recorded;
    {
        DemoData::DemoRun run(data, 0, 4321);
        ASSERT_TRUE(run.GetSkier().IsSetUp());
        recordedResults.Observe(run);
        // The state last sent for each of the four inputs, indexed by input type. The pilot states
        // its wishes over and over, and only a change reaches the skier.
        bool held[4] = {};
        Skier& skier = run.GetSkier();
        auto set = [&held, &skier](int type, bool pressed) {
            if (held[type] == pressed)
                return;
            held[type] = pressed;
            skier.SetInput(type, pressed ? 1 : 0);
        };
        // The first flags stand at x = 5: aim at them, the lateral speed
        // led towards it, a push at the start and the brake above 30 km/h.
        run.SetPilot([&set, &skier](double time) {
            // The speed is scaled by 0.0036 to km/h, so the brake at 30 km/h comes in at a
            // GetSpeed of about 8333, and only after the first 3 s.
            const Vector3f at = skier.GetPosition();
            const Vector3f velocity = skier.GetVelocity();
            // At x = 0 the wanted lateral speed is 0.4 * 5 = 2.0; at x = -5 it would be 4.0 and is
            // held to 3.0. The band of 0.3 to either side keeps inputs 0 and 1 from being pressed
            // together: with 2.0 wanted, 1.8 presses neither and 1.6 presses input 0.
            double wanted = 0.4 * (5.0 - at.x);
            wanted = wanted > 3.0 ? 3.0 : (wanted < -3.0 ? -3.0 : wanted);
            set(0, velocity.x < wanted - 0.3);
            set(1, velocity.x > wanted + 0.3);
            set(2, time < 3.0);
            set(3, time >= 3.0 && skier.GetSpeed() * 0.0036 > 30.0);
        });
        // The race mode shows exactly the skier's built flags: every one
        // has its gate flag hidden and its mesh in that flag's slot.
        int mismatches = 0;
        int mostShown = 0;
        auto* dynamicFlags =
            dynamic_cast<Node*>(run.GetRaceMode().sceneRoot->FindObjectNamed(String("dynamic_flags")));
        // The cast gives null both for a missing object and for one that is no Node. The test must
        // stop here, since the callback below uses the pointer on each step.
        ASSERT_NE(dynamicFlags, nullptr);
        recordedResults.afterStep = [&run, &mismatches, &mostShown, dynamicFlags] {
            const DemoData::DemoRaceMode& race = run.GetRaceMode();
            const AttachmentHolder& holder = *run.GetSkier().GetAttachments();
            const int gates = race.gates.GetQuantity();
            int built = 0;
            for (int i = 0; i < holder.GetItemCount(); ++i)
            {
                // The holder may carry other attachments; for those the cast gives null and they
                // are passed over.
                const auto* flag = dynamic_cast<const DynamicFlag*>(holder.GetItem(i));
                if (!flag || !flag->built)
                    continue;
                ++built;
                const FlagGate& gate = race.gates[flag->gateIndex];
                // First flags take the slots from 0 up to the number of gates, second flags the
                // same number of slots after them. With 3 gates, gate 1 has slots 1 and 4.
                const int slot = flag->firstFlag ? flag->gateIndex : flag->gateIndex + gates;
                const Node* node = flag->firstFlag ? gate.firstFlag.Get() : gate.secondFlag.Get();
                if (!node->forceCull || dynamicFlags->GetChild(slot).Get() != flag->mesh.Get())
                    ++mismatches;
            }
            int shown = 0;
            for (int g = 0; g < gates; ++g)
                shown += race.gates[g].firstUses + race.gates[g].secondUses;
            // Catches the reverse case, a gate flag in use with no built flag behind it, which the
            // loop over the skier's flags cannot see.
            mismatches += shown != built ? 1 : 0;
            mostShown = std::max(mostShown, shown);
        };
        run.RunToEnd(150.0, {}, 0.02, EventWords(recordedResults.events));
        EXPECT_EQ(mismatches, 0);
        // Without this the mismatch check could pass on a run in which no flag was ever shown.
        EXPECT_GE(mostShown, 1);
        // The results outlive this block, but the callback refers to the run and to counters that
        // end with it.
        recordedResults.afterStep = nullptr;
        RaceData& record = *run.GetSkier().GetRecord();
        ASSERT_TRUE(DemoData::RunFile::Save(log.directory + "/run.fmof", record, error)) << error;
        expected = recordedResults.Text(record, Narrow(log.Text()));
        EXPECT_GE(record.mpKeyEvents->GetTextRecordCount(), 5);
    }
    // The chains were struck, swung and came down again.
    EXPECT_GE(recordedResults.flagSwingSteps, 20) << expected.substr(0, 400);
    EXPECT_GE(recordedResults.mostFlagBodies, 4);
    EXPECT_GE(recordedResults.flagsTakenDown, 1);

    recorded = DemoData::RunFile::Load(log.directory + "/run.fmof", error);
    ASSERT_TRUE(recorded) << error;
    RunResults replayedResults;
    DemoData::DemoRun replay(data, recorded.Get());
    ASSERT_TRUE(replay.GetSkier().IsSetUp());
    // Set before the run starts, so the digests begin with the same step as in the recording.
    replayedResults.Observe(replay);
    replay.RunToEnd(recorded->mFinalTime / 1000.0 + 15.0, {}, 0.02, EventWords(replayedResults.events));
    AvatarLogCategory.SetLevel(oldLevel);
    int count = 0;
    EXPECT_TRUE(replay.StateRecordsMatch(count));
    EXPECT_EQ(count, recorded->mpKeyEvents->GetTextRecordCount());
    // The capture now holds the log of both runs, but only the asynchrony line is looked for in
    // it.
    const std::string replayed = replayedResults.Text(*replay.GetSkier().GetRecord(), Narrow(log.Text()));
    EXPECT_EQ(replayed, expected) << FirstDifference(expected, replayed);
}

// The variable is both the signal and the argument: when it is set, this process is the replaying
// child, and its value names the folder to work in.
const char* const ChildFolder = "FM_REPLAY_FOLDER";

// The loaded run re-simulated from the folder's "run.fmof" over the data set
// in "demo"; the results go to "replayed.txt".
TEST(RecordedRunTest, ReplayInAFreshProcess)
{
    // In an ordinary run of all tests the variable is unset and there is nothing to replay, so the
    // test is skipped.
    const char* folder = std::getenv(ChildFolder);
    if (!folder)
        GTEST_SKIP() << "the child of TrainingRunReplaysInAFreshProcess";
    SkierTesting::InstallFactories();
    LogTesting::LogCapture log;
    ASSERT_TRUE(log.opened);
    AvatarLogCategory.SetLevel(3);
    std::string error;
    DemoData::DemoDataSet data;
    ASSERT_TRUE(data.Load(std::string(folder) + "/demo", error)) << error;
    Pointer<RaceData> recorded = DemoData::RunFile::Load(std::string(folder) + "/run.fmof", error);
    ASSERT_TRUE(recorded) << error;
    RunResults results;
    DemoData::DemoRun replay(data, recorded.Get());
    ASSERT_TRUE(replay.GetSkier().IsSetUp());
    results.Observe(replay);
    replay.RunToEnd(recorded->mFinalTime / 1000.0 + 15.0, {}, 0.02, EventWords(results.events));
    int count = 0;
    EXPECT_TRUE(replay.StateRecordsMatch(count));
    EXPECT_EQ(count, recorded->mpKeyEvents->GetTextRecordCount());
    // The exit status tells the parent whether the checks here held; this file carries the full
    // text for its own comparison with the recording.
    LogTesting::WriteBytes(std::string(folder) + "/replayed.txt",
                           results.Text(*replay.GetSkier().GetRecord(), Narrow(log.Text())));
}

// A 2-minute training run with turns, tucks, braking, jumps and a fall with
// its reset on the track, on to the finish; saved, then loaded and
// re-simulated by a fresh process of this program.
TEST(RecordedRunTest, TrainingRunReplaysInAFreshProcess)
{
    // Keeps a child from starting a child of its own.
    if (std::getenv(ChildFolder))
        GTEST_SKIP();
    SkierTesting::InstallFactories();
    LogTesting::LogCapture log;
    ASSERT_TRUE(log.opened);
    const int oldLevel = AvatarLogCategory.GetLevel();
    AvatarLogCategory.SetLevel(3);
    std::string error;
    // The pilot brings its own layout and track, so this set differs from the one the other tests
    // write.
    ASSERT_TRUE(DemoData::DemoDataSet::Write(log.directory + "/demo", error, DemoData::TrainingPilot::Layout(),
                                             DemoData::TrainingPilot::Track()))
        << error;
    DemoData::DemoDataSet data;
    ASSERT_TRUE(data.Load(log.directory + "/demo", error)) << error;

    RunResults results;
    std::string expected;
    {
        DemoData::DemoRun run(data, 0, 1234);
        ASSERT_TRUE(run.GetSkier().IsSetUp());
        results.Observe(run);
        DemoData::TrainingPilot pilot;
        // The pilot is captured by reference, so one object steers the whole run and must live
        // until it ends.
        run.SetPilot([&pilot, &run](double time) { pilot.Steer(time, run.GetSkier()); });
        run.RunToEnd(180.0, {}, 0.02, EventWords(results.events));
        RaceData& record = *run.GetSkier().GetRecord();
        ASSERT_TRUE(DemoData::RunFile::Save(log.directory + "/run.fmof", record, error)) << error;
        expected = results.Text(record, Narrow(log.Text()));

        // The run is what it claims to be: a finished training run of about
        // two minutes over 12,000 steps, with a fall and its reset.
        EXPECT_EQ(record.mRaceType, 0);
        EXPECT_EQ(record.mStatus, RaceData::Finished);
        // Milliseconds: between 110 and 130 s.
        EXPECT_GE(record.mFinalTime, 110000);
        EXPECT_LE(record.mFinalTime, 130000);
        EXPECT_EQ(record.mCheckpointTimes.GetQuantity(), 4);
        EXPECT_GE(record.mFaultCount, 1);
        EXPECT_GT(run.GetSkier().GetCrashTime(), 0.0);
        // 12,000 steps in about 120 s make 100 steps a second, so the 11,000 here fit the lower
        // bound of 110 s on the final time.
        EXPECT_GE(run.GetSkier().GetWorld()->GetStepCount(), 11000u);
        EXPECT_GE(record.mpKeyEvents->GetTextRecordCount(), 22);
        EXPECT_GE(std::count(results.events.begin(), results.events.end(), "take-off"), 1)
            << ::testing::PrintToString(results.events);
        EXPECT_GE(std::count(results.events.begin(), results.events.end(), "landing"), 1);
        // The turns come near the gates' flags: they are built and come
        // down again on the way.
        EXPECT_GE(results.flagSteps, 50);
        EXPECT_GE(results.mostFlagBodies, 4);
        EXPECT_GE(results.flagsTakenDown, 1);
        // Pinned: a change here means the physics or the rules changed.
        EXPECT_EQ(StateDigest(*record.mpKeyEvents), "6b53359f1eecd197e011067d7e65242b");
    }
    AvatarLogCategory.SetLevel(oldLevel);
    const std::string text = Narrow(log.Text());
    EXPECT_EQ(text.find("PHYSICS ASYNCHRONOUS"), std::string::npos);
    EXPECT_NE(text.find("|avatar|finish line reached"), std::string::npos);

    // Must stay alive until the child is started, because the environment array holds a pointer to
    // these characters.
    const std::string variable = std::string(ChildFolder) + "=" + log.directory;
    std::vector<char*> env;
    // Only the pointers are copied. The variable added after them cannot be there twice, since
    // this test is skipped when it is already set.
    for (char** e = environ; *e; ++e)
        env.push_back(*e);
    // The cast is needed for the array's type only; posix_spawn does not write to the strings.
    env.push_back(const_cast<char*>(variable.c_str()));
    env.push_back(nullptr);
    // On Linux this link leads to the running program itself, so the child is the same build
    // wherever the binary lies.
    std::string self = "/proc/self/exe";
    // Spells out the full test name, so the child runs that one test; if it is renamed, this
    // string has to follow.
    std::string filter = "--gtest_filter=RecordedRunTest.ReplayInAFreshProcess";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t child = 0;
    ASSERT_EQ(posix_spawn(&child, self.c_str(), nullptr, nullptr, argv, env.data()), 0);
    int status = 0;
    // The results file is complete only when the child has ended, so it is read after this wait.
    ASSERT_EQ(waitpid(child, &status, 0), child);
    // A failed check makes the child exit with a nonzero status; a child killed by a signal did
    // not exit normally and fails the first half.
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the replaying process failed";

    const std::string replayed = LogTesting::ReadBytes(log.directory + "/replayed.txt");
    ASSERT_FALSE(replayed.empty());
    // Compared as a plain bool, so that a failure prints the first differing line and not both
    // texts, which have a line for each step.
    EXPECT_TRUE(replayed == expected) << FirstDifference(expected, replayed);
}

} // namespace

namespace
{

// What stands where a run record is expected: refused with the reason, the
// program goes on.
TEST(RecordedRunTest, WhatIsNoRunRecordIsRefused)
{
    SkierTesting::InstallFactories();
    LogTesting::LogCapture log;
    ASSERT_TRUE(log.opened);
    const std::string folder = log.directory + "/run.fmof";
    // A folder under a run file's name: the path exists, yet it must be reported as unreadable,
    // just like the missing file.
    ASSERT_EQ(::mkdir(folder.c_str(), 0700), 0);
    const std::string garbage = log.directory + "/garbage.fmof";
    LogTesting::WriteBytes(garbage, "Frost Magic Object File, cut off");
    struct Case
    {
        std::string path;
        std::string error;
    };
    // The whole message is compared. It must name the path and tell what cannot be read from what
    // can be read but is no record.
    for (const Case& c : {Case{folder, "cannot read " + folder}, Case{garbage, garbage + " is no run record"},
                          Case{log.directory + "/missing.fmof", "cannot read " + log.directory + "/missing.fmof"}})
    {
        std::string error;
        EXPECT_FALSE(DemoData::RunFile::Load(c.path, error)) << c.path;
        EXPECT_EQ(error, c.error);
    }
    ::rmdir(folder.c_str());

    // A data set whose "AppConfig.xml" is a folder, or nests its elements
    // deeper than the parser's recursion should go.
    const std::string set = log.directory + "/set";
    ASSERT_EQ(::mkdir(set.c_str(), 0700), 0);
    ASSERT_EQ(::mkdir((set + "/AppConfig.xml").c_str(), 0700), 0);
    // The same object is loaded twice below, so a failed load must leave it able to take another.
    DemoData::DemoDataSet data;
    std::string error;
    EXPECT_FALSE(data.Load(set, error));
    EXPECT_EQ(error, "cannot read " + set + "/AppConfig.xml");
    ::rmdir((set + "/AppConfig.xml").c_str());
    std::string deep;
    // The elements are opened and not closed, 300,000 characters in all. The parser must stop at
    // its depth limit, long before it could notice the missing end tags.
    for (int i = 0; i < 100000; ++i)
        deep += "<a>";
    // Takes the path of the folder just removed, so the same load now gets a readable file.
    LogTesting::WriteBytes(set + "/AppConfig.xml", deep);
    // Emptied so that the message of the first failure cannot be taken for that of the second.
    error.clear();
    EXPECT_FALSE(data.Load(set, error));
    EXPECT_EQ(error, "AppConfig.xml: elements nested deeper than 256");
}

} // namespace
