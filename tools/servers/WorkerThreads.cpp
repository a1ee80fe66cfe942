#include "tools/servers/WorkerThreads.h"

#include <chrono>
#include <utility>

namespace Fm3
{

bool WorkerThreads::Start(std::function<void()> work)
{
    JoinFinished();
    if (workers.size() >= limit)
        return false;
    Worker& worker = workers.emplace_back();
    worker.thread = std::thread(
        [this, &worker, work = std::move(work)]
        {
            work();
            {
                std::lock_guard<std::mutex> guard(lock);
                worker.done.store(true);
            }
            finished.notify_all();
        });
    return true;
}

void WorkerThreads::JoinFinished()
{
    Join(false);
}

bool WorkerThreads::WaitForRoom(int milliseconds)
{
    JoinFinished();
    if (workers.size() < limit)
        return true;
    {
        std::unique_lock<std::mutex> guard(lock);
        finished.wait_for(guard, std::chrono::milliseconds(milliseconds),
                          [this]
                          {
                              for (const Worker& worker : workers)
                              {
                                  if (worker.done.load())
                                      return true;
                              }
                              return false;
                          });
    }
    JoinFinished();
    return workers.size() < limit;
}

void WorkerThreads::JoinAll()
{
    Join(true);
}

void WorkerThreads::Join(bool all)
{
    for (auto worker = workers.begin(); worker != workers.end();)
    {
        if (!all && !worker->done.load())
        {
            ++worker;
            continue;
        }
        if (worker->thread.joinable())
            worker->thread.join();
        worker = workers.erase(worker);
    }
}

} // namespace Fm3
