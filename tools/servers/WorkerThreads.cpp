#include "tools/servers/WorkerThreads.h"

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
        [&worker, work = std::move(work)]
        {
            work();
            worker.done.store(true);
        });
    return true;
}

void WorkerThreads::JoinFinished()
{
    Join(false);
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
