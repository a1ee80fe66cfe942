#pragma once

#include "engine/foundation/object/Object.h"
#include "engine/foundation/object/Pointer.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace Fm3
{

// One queued piece of background work: the function and the object it works
// on (held by reference while the entry exists). The function answers false
// when it failed.
struct TaskEntry
{
    bool (*function)(Object*) = nullptr;
    Pointer<Object> object;
    int id = 0;
};

// Runs background work (image, object-stream and sound loading) on one worker
// thread, one task at a time. The queue number is the priority: the highest
// non-empty queue is served first, first in first out within a queue. A task
// stays queued while it runs, so idle means nothing waiting or running.
class TaskManager
{
public:
    TaskManager();
    // Stops the worker if it still runs, then releases the objects of the
    // tasks still queued.
    ~TaskManager();

    TaskManager(const TaskManager&) = delete;
    TaskManager& operator=(const TaskManager&) = delete;

    // Starts the worker thread; false when it cannot be started (or already
    // runs).
    bool Start();
    // Asks the worker to end and waits for it: a running task finishes
    // first, waiting tasks are not run. Tasks added afterwards are kept but
    // never run.
    void Stop();

    // Queues work; returns the task's id (1, 2, ... per task manager).
    int AddTask(bool (*function)(Object*), Pointer<Object> object, int queue);
    // Copies the first entry of the highest non-empty queue; false when all
    // queues are empty.
    bool TakeNext(TaskEntry& entry);
    // Removes the task with that id, keeping the order of the others; false
    // when there is none.
    bool Remove(int id);
    bool IsIdle();
    void WaitUntilIdle();

    // The worker loop; returns 0 once a stop is requested.
    int Run();

private:
    std::vector<std::deque<TaskEntry>> queues;
    std::mutex lock; // guards queues and nextId; lives as long as the manager
    int nextId;
    std::atomic<bool> stopRequested;
    std::atomic<bool> workerStopped;
    std::thread worker;
};

} // namespace Fm3
