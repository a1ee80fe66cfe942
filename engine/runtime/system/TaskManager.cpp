/*
 * Runs queued functions one at a time on a single worker thread, higher queue numbers first.
 * AddTask files an entry under the lock; the worker loop copies the front entry, calls its
 * function without holding the lock, and removes the entry by id afterwards. Because the entry
 * stays queued during the call, the idle check also covers running work. Stopping is final: the
 * stop flag is never cleared.
 */
#include "engine/runtime/system/TaskManager.h"

#include "compat/os/StartupFaults.h"
#include "engine/foundation/log/Log.h"
#include "engine/runtime/system/System.h"

#include <chrono>
#include <new>
#include <system_error>
#include <utility>

namespace Fm3
{

TaskManager::TaskManager() : nextId(1), stopRequested(false), workerStopped(true)
{
}

TaskManager::~TaskManager()
{
    // Destroying a std::thread that is still joinable would terminate the program, so the join
    // must come first.
    Stop();
}

bool TaskManager::Start()
{
    if (worker.joinable())
        return false;
    // Marked running before the thread exists, so that a Stop issued at once
    // waits for it instead of returning while the worker is still to come.
    workerStopped = false;
    try
    {
        // Throws what a failing std::thread constructor throws, so both take the same way out
        // below.
        if (StartupFaults::FailThreadStart("task manager"))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        worker = std::thread([this] { Run(); });
    }
    catch (const std::system_error&)
    {
        workerStopped = true;
        return false;
    }
    return true;
}

void TaskManager::Stop()
{
    stopRequested = true;
    if (worker.joinable())
        worker.join();
}

int TaskManager::AddTask(bool (*function)(Object*), Pointer<Object> object, int queue)
{
    if (queue < 0)
        queue = 0;
    std::lock_guard<std::mutex> guard(lock);
    // Ids begin at 1, which leaves 0 to mean "no entry" in TakeNext.
    const int id = nextId++;
    // With no queues yet, a task for queue 3 creates queues 0 to 3.
    if (queue >= static_cast<int>(queues.size()))
        queues.resize(static_cast<std::size_t>(queue) + 1);
    queues[static_cast<std::size_t>(queue)].push_back(TaskEntry{function, std::move(object), id});
    return id;
}

bool TaskManager::TakeNext(TaskEntry& entry)
{
    TaskEntry next;
    {
        std::lock_guard<std::mutex> guard(lock);
        for (auto queue = queues.rbegin(); queue != queues.rend(); ++queue)
        {
            if (!queue->empty())
            {
                next = queue->front();
                break;
            }
        }
    }
    if (next.id == 0)
        return false;
    // The object entry held before is released outside the lock.
    entry = next;
    return true;
}

bool TaskManager::Remove(int id)
{
    TaskEntry removed; // its object is released outside the lock
    {
        std::lock_guard<std::mutex> guard(lock);
        for (std::deque<TaskEntry>& queue : queues)
        {
            for (auto it = queue.begin(); it != queue.end(); ++it)
            {
                if (it->id == id)
                {
                    removed = std::move(*it);
                    queue.erase(it);
                    return true;
                }
            }
        }
    }
    return false;
}

bool TaskManager::IsIdle()
{
    std::lock_guard<std::mutex> guard(lock);
    for (const std::deque<TaskEntry>& queue : queues)
    {
        if (!queue.empty())
            return false;
    }
    return true;
}

void TaskManager::WaitUntilIdle()
{
    // Must not be called from a task: its own entry stays queued until it returns, so the wait
    // would never end.
    while (!IsIdle())
        std::this_thread::yield();
}

int TaskManager::Run()
{
    workerStopped = false;
    while (!stopRequested)
    {
        TaskEntry entry;
        if (TakeNext(entry))
        {
            bool done = true;
            try
            {
                done = !entry.function || entry.function(entry.object);
            }
            catch (const std::bad_alloc&)
            {
                // Out of memory on this thread: the run ends as on the main
                // one, with its line.
                done = false;
                System::Shutdown(-1, "not enough memory to run the game (while loading)");
            }
            if (!done)
            {
                const char* name = entry.object ? entry.object->GetName().GetText() : "";
                Log::Error("Task failed, object name '%s'", name);
            }
            // Removed by id, as a task added meanwhile to a higher queue may now be first. Failed
            // tasks go too and are not retried.
            Remove(entry.id);
        }
        // The pause also follows each task, so the object's reference outlasts its queue entry by
        // about 10 ms.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        // entry (and its reference) ends here
    }
    workerStopped = true;
    return 0;
}

} // namespace Fm3
