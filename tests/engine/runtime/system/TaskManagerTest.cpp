/*
 * Tests the task queue both without its worker thread, where TakeNext and Remove are called by
 * hand, and with it, through Start, WaitUntilIdle and Stop. Tasks are plain functions that receive
 * an object, so they report through shared variables in this namespace, which SetUp resets before
 * each test. The object's name identifies the task in the recorded order and in the log. Reference
 * counts show how long the queue holds on to an object.
 */
#include "engine/runtime/system/TaskManager.h"

#include "engine/foundation/LineCapture.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

using namespace Fm3;

namespace
{

// The order in which the worker ran tasks, by object name.
std::mutex ranMutex;
std::vector<std::string> ran;

// Returns a copy made under the lock, because the worker may be appending at the same time.
std::vector<std::string> Ran()
{
    std::lock_guard<std::mutex> guard(ranMutex);
    return ran;
}

// A task may come without an object; it is then recorded with an empty name.
bool RecordRun(Object* object)
{
    std::lock_guard<std::mutex> guard(ranMutex);
    ran.push_back(object ? object->GetName().GetText() : "");
    return true;
}

bool Fail(Object*)
{
    return false;
}

// A task that runs until the test lets it finish.
std::atomic<bool> blockerStarted{false};
std::atomic<bool> blockerRelease{false};
std::atomic<bool> blockerFinished{false};

// The pause after the release leaves a gap before blockerFinished is set. A Stop or WaitUntilIdle
// that returned too early would find it still false.
bool Block(Object*)
{
    blockerStarted = true;
    while (!blockerRelease)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    blockerFinished = true;
    return true;
}

// The caller usually passes the result straight to AddTask, which leaves the queue as the only
// holder.
Pointer<Object> Named(const char* name)
{
    Pointer<Object> object = new Object;
    object->SetName(name);
    return object;
}

// Polls for about two seconds at least, then asks once more, so a condition that never holds fails
// the test instead of hanging it.
template <typename Condition>
bool WaitFor(Condition condition)
{
    for (int i = 0; i < 2000 && !condition(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return condition();
}

class TaskManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::lock_guard<std::mutex> guard(ranMutex);
        ran.clear();
        blockerStarted = false;
        blockerRelease = false;
        blockerFinished = false;
    }
};

} // namespace

// Ids count up from 1 in the order of adding, whatever the priority. The order of running differs:
// 2, 4, 1, 3.
TEST_F(TaskManagerTest, IdsPrioritiesAndOrderWithoutWorker)
{
    TaskManager tasks;
    EXPECT_TRUE(tasks.IsIdle());
    EXPECT_EQ(tasks.AddTask(RecordRun, Named("a"), 0), 1);
    EXPECT_EQ(tasks.AddTask(RecordRun, Named("high"), 3), 2);
    EXPECT_EQ(tasks.AddTask(RecordRun, Named("b"), 0), 3);
    EXPECT_EQ(tasks.AddTask(RecordRun, Named("mid"), 1), 4);
    EXPECT_FALSE(tasks.IsIdle());

    // Highest queue first, first in first out inside a queue; a task stays
    // queued until removed.
    const struct
    {
        int id;
        const char* name;
    } expected[] = {{2, "high"}, {4, "mid"}, {1, "a"}, {3, "b"}};
    for (const auto& step : expected)
    {
        TaskEntry entry;
        ASSERT_TRUE(tasks.TakeNext(entry));
        EXPECT_EQ(entry.id, step.id);
        EXPECT_STREQ(entry.object->GetName().GetText(), step.name);
        // TakeNext does not remove the entry, so a second call gives the same task. Only Remove
        // moves the queue on, and it returns false for an id already gone.
        TaskEntry again;
        ASSERT_TRUE(tasks.TakeNext(again));
        EXPECT_EQ(again.id, step.id);
        EXPECT_TRUE(tasks.Remove(step.id));
        EXPECT_FALSE(tasks.Remove(step.id));
    }
    TaskEntry none;
    EXPECT_FALSE(tasks.TakeNext(none));
    EXPECT_TRUE(tasks.IsIdle());
}

TEST_F(TaskManagerTest, RemoveKeepsOrderAndReleasesTheObject)
{
    TaskManager tasks;
    Pointer<Object> watched = Named("watched");
    tasks.AddTask(RecordRun, Named("first"), 0);
    const int middle = tasks.AddTask(RecordRun, watched, 0);
    tasks.AddTask(RecordRun, Named("last"), 0);
    // One reference is held by the test and one by the queue; removing the task drops the queue's
    // at once.
    EXPECT_EQ(watched->GetReferences(), 2);

    EXPECT_TRUE(tasks.Remove(middle));
    EXPECT_EQ(watched->GetReferences(), 1);

    TaskEntry entry;
    ASSERT_TRUE(tasks.TakeNext(entry));
    EXPECT_STREQ(entry.object->GetName().GetText(), "first");
    tasks.Remove(entry.id);
    ASSERT_TRUE(tasks.TakeNext(entry));
    EXPECT_STREQ(entry.object->GetName().GetText(), "last");
}

TEST_F(TaskManagerTest, WorkerRunsQueuedTasksByPriority)
{
    TaskManager tasks;
    tasks.AddTask(RecordRun, Named("low1"), 0);
    tasks.AddTask(RecordRun, Named("low2"), 0);
    tasks.AddTask(RecordRun, Named("high"), 3);
    // Started only after all tasks are queued. With the worker already running, low1 could be
    // taken before high was added.
    ASSERT_TRUE(tasks.Start());
    tasks.WaitUntilIdle();
    tasks.Stop();
    const std::vector<std::string> expected = {"high", "low1", "low2"};
    EXPECT_EQ(Ran(), expected);
}

TEST_F(TaskManagerTest, IsIdleFalseWhileTheLastTaskRuns)
{
    TaskManager tasks;
    ASSERT_TRUE(tasks.Start());
    tasks.AddTask(Block, Named("block"), 0);
    ASSERT_TRUE(WaitFor([] { return blockerStarted.load(); }));
    EXPECT_FALSE(tasks.IsIdle());
    // Must come before WaitUntilIdle, which would otherwise wait for a task that never ends.
    blockerRelease = true;
    tasks.WaitUntilIdle();
    EXPECT_TRUE(blockerFinished);
    EXPECT_TRUE(tasks.IsIdle());
    tasks.Stop();
}

// A task returning false is logged and removed like any other: the worker goes on to the next one,
// and WaitUntilIdle can return. A null object is logged with an empty name.
TEST_F(TaskManagerTest, FailingTaskIsLoggedWithItsObjectNameAndRemoved)
{
    LineCapture log;
    TaskManager tasks;
    tasks.AddTask(Fail, Named("brokenimage.png"), 0);
    tasks.AddTask(Fail, nullptr, 0);
    tasks.AddTask(RecordRun, Named("after"), 0);
    ASSERT_TRUE(tasks.Start());
    tasks.WaitUntilIdle();
    tasks.Stop();
    EXPECT_TRUE(log.Contains("Task failed, object name 'brokenimage.png'"));
    EXPECT_TRUE(log.Contains("Task failed, object name ''"));
    EXPECT_EQ(Ran(), std::vector<std::string>{"after"});
}

TEST_F(TaskManagerTest, StopWaitsForTheRunningTaskAndRunsNothingAfter)
{
    Pointer<Object> late = Named("late");
    {
        TaskManager tasks;
        ASSERT_TRUE(tasks.Start());
        tasks.AddTask(Block, Named("block"), 0);
        tasks.AddTask(RecordRun, Named("waiting"), 0);
        ASSERT_TRUE(WaitFor([] { return blockerStarted.load(); }));

        // Stop blocks this thread until the running task ends, so another thread has to release
        // it. The delay makes it likely that Stop is already waiting by then.
        std::thread releaser(
            []
            {
                std::this_thread::sleep_for(std::chrono::milliseconds(30));
                blockerRelease = true;
            });
        tasks.Stop();
        EXPECT_TRUE(blockerFinished); // Stop returned only after the task ended
        releaser.join();

        // Added after Stop: kept, never run, released with the manager.
        EXPECT_GT(tasks.AddTask(RecordRun, late, 0), 0);
        // Gives a worker that was wrongly still alive time to pick up the task.
        std::this_thread::sleep_for(std::chrono::milliseconds(40));
        EXPECT_FALSE(tasks.IsIdle());
        EXPECT_EQ(late->GetReferences(), 2);
    }
    // Neither "waiting", queued before Stop, nor "late", added after it, has run. Destroying the
    // manager gave back its reference to late.
    EXPECT_TRUE(Ran().empty());
    EXPECT_EQ(late->GetReferences(), 1);
}

// The repeated rounds let Stop meet the new worker at different points of its start. A second
// Stop, or one without Start, does nothing.
TEST_F(TaskManagerTest, ImmediateStartStopAndStopWithoutStartAreSafe)
{
    for (int i = 0; i < 50; ++i)
    {
        TaskManager tasks;
        ASSERT_TRUE(tasks.Start());
        tasks.Stop();
        tasks.Stop();
    }
    TaskManager neverStarted;
    neverStarted.Stop();
    neverStarted.AddTask(RecordRun, Named("x"), 0);

    // Destroyed while running: the destructor stops and joins the worker.
    auto running = std::make_unique<TaskManager>();
    ASSERT_TRUE(running->Start());
    running->AddTask(RecordRun, Named("y"), 0);
    running.reset();
    // Whether y ran depends on timing, so none or one is accepted; x belongs to a manager that
    // never started.
    EXPECT_TRUE(Ran().size() <= 1);
}

TEST_F(TaskManagerTest, ObjectDroppedByTheMainThreadDiesWithItsTask)
{
    // Static because a local class cannot use the function's automatic variables. It keeps its
    // value if the test is repeated, hence the reset below.
    static std::atomic<bool> destroyed{false};
    class Tracked : public Object
    {
    public:
        ~Tracked() override { destroyed = true; }
    };
    destroyed = false;
    TaskManager tasks;
    {
        Pointer<Object> object = new Tracked;
        tasks.AddTask(RecordRun, object, 0);
    }
    EXPECT_FALSE(destroyed); // the queued task holds it
    ASSERT_TRUE(tasks.Start());
    tasks.WaitUntilIdle();
    // Polled instead of checked once, which allows the worker a moment to let go of its last
    // reference after the queue is idle.
    EXPECT_TRUE(WaitFor([] { return destroyed.load(); }));
    tasks.Stop();
}
