/*
 * Tracks worker threads in two lists under one lock. A worker's entry starts in the live list,
 * Remove moves its thread to the ended list, and JoinEnded joins it from another thread. Waiters
 * are woken when the live list empties.
 */
#include "engine/network/http/HTTPWorkerList.h"

#include <chrono>

namespace Fm3
{

void HTTPWorkerList::Add(HTTPConnectionBase* connection, std::thread&& worker)
{
    std::lock_guard<std::mutex> guard(lock);
    live.push_back(Entry{connection, std::move(worker)});
}

void HTTPWorkerList::Remove(HTTPConnectionBase* connection)
{
    std::lock_guard<std::mutex> guard(lock);
    for (auto entry = live.begin(); entry != live.end(); ++entry)
    {
        if (entry->connection == connection)
        {
            // A thread cannot join itself, and destroying a joinable std::thread ends the program,
            // so the handle is kept.
            ended.push_back(std::move(entry->worker));
            live.erase(entry);
            if (live.empty())
                emptied.notify_all();
            return;
        }
    }
}

bool HTTPWorkerList::IsEmpty()
{
    std::lock_guard<std::mutex> guard(lock);
    return live.empty();
}

void HTTPWorkerList::WaitUntilEmpty(int intervalMilliseconds)
{
    std::unique_lock<std::mutex> guard(lock);
    while (!live.empty())
        emptied.wait_for(guard, std::chrono::milliseconds(intervalMilliseconds));
}

void HTTPWorkerList::JoinEnded()
{
    std::vector<std::thread> finished;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Taken out under the lock but joined outside it, so other workers can still call Remove.
        finished.swap(ended);
    }
    for (std::thread& worker : finished)
    {
        if (worker.joinable())
            worker.join();
    }
}

} // namespace Fm3
