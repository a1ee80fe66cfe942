/*
 * Steps a StateLoadingLegacy through its frames with Update and checks at which load level its
 * hooks run, what holds it back and what its lookups return. A journalling subclass notes each
 * hook with the current level and then runs whatever function the test has put in. The fixture
 * enters the state with a started-up TestSystem whose task manager is not yet running: one test
 * uses that to keep a task pending, others start it so that scenes load on the worker.
 */
#include "engine/platform/LoaderTestSupport.h"

#include "engine/foundation/LineCapture.h"
#include "engine/runtime/SystemDoubles.h"

#include "engine/platform/loading/StateLoadingLegacy.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/system/TaskManager.h"
#include "engine/scene/animation/Animation.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using namespace LoaderTesting;
using namespace SystemDoubles;

namespace
{

// Writes each call into its journal; Load1 and Load2 run what the test gives.
class JournalLoadingState : public StateLoadingLegacy
{
public:
    std::vector<std::string> calls;
    // An empty function by default, because calling an unset std::function throws.
    std::function<void()> load1 = [] {};
    std::function<void()> load2 = [] {};

    // The entry is written before the test's function runs, so it shows the level at which the
    // hook was called.
    void Load1() override
    {
        calls.push_back("Load1 at " + std::to_string(loadLevel));
        load1();
    }
    void Load2() override
    {
        calls.push_back("Load2 at " + std::to_string(loadLevel));
        load2();
    }
    void Done() override { calls.push_back("Done at " + std::to_string(loadLevel)); }
};

// Serves only as the body of a task that is queued and removed again without running.
bool NoWork(Object*)
{
    return true;
}

// Holds what a loading state needs around it: a temporary scene directory, a file reader that
// records requests, and a system that owns the task manager.
class StateLoadingLegacyTest : public ::testing::Test
{
protected:
    // The order matters: the system is started before it adopts the task manager, and the state is
    // entered only when both are in place. A failed assertion here keeps the test body from
    // running, but TearDown still runs and copes with null members.
    void SetUp() override
    {
        InstallSceneFactories();
        directory = MakeTempDirectory("loading");
        ASSERT_FALSE(directory.empty());
        fileIO = new PlainFileIO;
        system = std::make_unique<TestSystem>(&journal);
        ASSERT_TRUE(system->Startup(fileIO.Get(), commandLine, nullptr, nullptr, &application));
        tasks = new TaskManager;
        system->AdoptTaskManager(tasks);
        state = new JournalLoadingState;
        state->Enter(nullptr);
    }
    // The state is let go first, while the system and its task manager still exist.
    void TearDown() override
    {
        state = nullptr;
        system.reset(); // stops and deletes the task manager
    }

    // Frames until Done was called or the limit is reached; the number of
    // frames run.
    int RunUntilDone(int limit)
    {
        // Returns limit + 1 if Done never came, so a caller that compares with the limit fails.
        // The rfind call at position 0 is a prefix test and matches "Done at 5".
        for (int frame = 1; frame <= limit; ++frame)
        {
            state->Update(0.02);
            if (!state->calls.empty() && state->calls.back().rfind("Done", 0) == 0)
                return frame;
            // A short sleep every second frame gives the worker time, so the limit is not used up
            // by a loop that merely spins.
            if (frame % 2 == 0)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return limit + 1;
    }

    // Has no extension; the loader adds ".fmof" when it asks for the file.
    std::string Path() const { return directory + "/track"; }

    // Declared before the application and the system, which are given its address, so it is
    // destroyed after them.
    Journal journal;
    CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    TestApplication application{&journal};
    std::string directory;
    Pointer<PlainFileIO> fileIO;
    std::unique_ptr<TestSystem> system;
    // Not owned here: it belongs to the system after AdoptTaskManager and dangles once the system
    // is reset.
    TaskManager* tasks = nullptr;
    Pointer<JournalLoadingState> state;
};

} // namespace

// Each frame gains one level, so level 5 is reached in frame 5 and Done follows in frame 6.
TEST_F(StateLoadingLegacyTest, WithoutLoadersWalksTheLevelsAndIsDoneOnTheSixthFrame)
{
    LineCapture log;
    EXPECT_EQ(RunUntilDone(20), 6);
    EXPECT_EQ(state->calls, (std::vector<std::string>{"Load1 at 1", "Load2 at 3", "Done at 5"}));
    std::vector<std::string> levels;
    // Only the level messages are compared, so other log lines do not matter.
    for (const std::string& line : log.Lines())
        if (line.rfind("reached load level", 0) == 0)
            levels.push_back(line);
    EXPECT_EQ(levels, (std::vector<std::string>{"reached load level 1", "reached load level 2",
                                                "reached load level 3", "reached load level 4",
                                                "reached load level 5"}));

    // A new entry starts again at level 0.
    state->Enter(nullptr);
    EXPECT_EQ(state->GetLoadLevel(), 0);
}

TEST_F(StateLoadingLegacyTest, WaitsAtLevelFourUntilTheTaskManagerIsIdle)
{
    // The task manager is not started, so a queued task stays queued.
    const int task = tasks->AddTask(&NoWork, Pointer<Object>(new Object), 0);
    // Ten frames are more than the six an idle run needs, so a state that ignored the pending task
    // would already have called Done.
    for (int frame = 0; frame < 10; ++frame)
        state->Update(0.0);
    EXPECT_EQ(state->GetLoadLevel(), 4);
    EXPECT_EQ(state->calls, (std::vector<std::string>{"Load1 at 1", "Load2 at 3"}));

    ASSERT_TRUE(tasks->Remove(task));
    state->Update(0.0);
    EXPECT_EQ(state->GetLoadLevel(), 5);
    EXPECT_EQ(state->calls.size(), 2u) << "nothing else in the frame that reaches level 5";
    state->Update(0.0);
    EXPECT_EQ(state->calls.back(), "Done at 5");
}

TEST_F(StateLoadingLegacyTest, LoadsScenesInTheBackgroundAndFindsTheirParts)
{
    SaveScene(directory);
    ASSERT_TRUE(tasks->Start());
    Object* root = nullptr;
    Object* mesh = nullptr;
    // The hooks split the work: the first queues the loader at level 1, the second looks up the
    // objects at level 3, when the load must have ended.
    state->load1 = [&] { state->AddStreamLoader(String(Path().c_str())); };
    state->load2 = [&]
    {
        root = state->GetObject(String(Path().c_str()), 0);
        // The names begin below the root, so "track" itself is not among them.
        Array<String> names(2, 1);
        names.Append(String("body"));
        names.Append(String("mesh"));
        mesh = state->GetSpatial(String(Path().c_str()), names);
    };
    EXPECT_LE(RunUntilDone(5000), 5000);
    EXPECT_EQ(state->GetLoaderCount(), 1);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetName(), String("track"));
    ASSERT_NE(mesh, nullptr);
    EXPECT_TRUE(mesh->IsKindOf(TriMesh::ClassType()));
    EXPECT_EQ(fileIO->Requested(),
              (std::vector<std::string>{directory + "/track.fmof", directory + "/mesh.fmof"}));
    EXPECT_EQ(system->quits, 0);

    // Lookups that find nothing say why and give null.
    const String path(Path().c_str());
    // The first name exists and the second does not, yet the failure message lists the whole path.
    Array<String> wrong(2, 1);
    wrong.Append(String("body"));
    wrong.Append(String("nothere"));
    struct Case
    {
        std::function<Object*()> lookup;
        std::vector<std::string> lines;
    };
    const std::string file = Path();
    // Each lookup is wrapped in a function so that it runs under a log capture of its own. An
    // index past the single root object gives null without any message, hence the empty list.
    const Case cases[] = {
        {[&] { return state->GetObject(path, 1); }, {}},
        {[&] { return state->GetObject(String("x/none"), 0); },
         {"GetObject failed, loader not found: file=x/none"}},
        {[&] { return state->GetSpatial(String("x/none"), wrong); },
         {"GetSpatial failed, Loader not known, file=x/none"}},
        {[&] { return state->GetSpatial(path, wrong); },
         {"GetSpatial failed, file=" + file, "  ->body", "  ->nothere"}},
        {[&] { return state->GetAnimation(String("x/none"), wrong); },
         {"GetAnimation failed, Loader not known, file=x/none"}},
        {[&] { return state->GetAnimation(path, wrong); },
         {"GetAnimation failed, file=" + file, "  ->body", "  ->nothere"}},
    };
    for (const Case& c : cases)
    {
        LineCapture log;
        EXPECT_EQ(c.lookup(), nullptr);
        EXPECT_EQ(log.Lines(), c.lines);
    }
    EXPECT_EQ(state->FindLoader(path)->GetPath(), path);
    EXPECT_EQ(state->FindLoader(String("x/none")), nullptr);
}

TEST_F(StateLoadingLegacyTest, CorruptSceneEndsTheRun)
{
    WriteFile(directory + "/track.fmof", "Frost Magic Object File 1.05 and then nothing sensible");
    ASSERT_TRUE(tasks->Start());
    state->load1 = [&] { state->AddStreamLoader(String(Path().c_str())); };
    LineCapture log;
    // Stops at level 3 or after 5000 frames, so a state that hangs fails the checks below instead
    // of blocking the run.
    for (int frame = 0; frame < 5000 && state->GetLoadLevel() < 3; ++frame)
    {
        state->Update(0.0);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The worker logs the failed task after the load level has moved on;
    // the capture is replaced only once that line is written.
    tasks->WaitUntilIdle();
    EXPECT_EQ(state->GetLoadLevel(), 3);
    EXPECT_EQ(system->quits, 1);
    EXPECT_EQ(std::string(system->GetPendingError().GetText()), "could not load race mode scenes");
    EXPECT_TRUE(log.Contains("Loader " + Path() + " failed"));
    EXPECT_TRUE(log.Contains("System::Shutdown() Error -1: could not load race mode scenes"));
    // Only the start of the line is looked for; the rest is left open.
    bool addressLine = false;
    for (const std::string& line : log.Lines())
        addressLine = addressLine || line.rfind("ImageLoader@", 0) == 0;
    EXPECT_TRUE(addressLine);
    // Failed loaders give no objects.
    Array<String> names(1, 1);
    names.Append(String("body"));
    // The loader is still known after its failure, so the message speaks of a loading error and
    // not of an unknown loader.
    LineCapture lookups;
    EXPECT_EQ(state->GetSpatial(String(Path().c_str()), names), nullptr);
    EXPECT_TRUE(lookups.Contains("GetSpatial failed, loading error, file=" + Path()));
}
