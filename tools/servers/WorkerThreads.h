#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <cstddef>
#include <functional>
#include <list>
#include <thread>

namespace Fm3
{

// The threads a serving thread starts, one per connection it hands off, at
// most a bound of them at once. The serving thread alone starts and joins
// them: the finished ones as it goes, all of them when it stops.
class WorkerThreads
{
public:
    explicit WorkerThreads(std::size_t limit) : limit(limit) {}
    ~WorkerThreads() { JoinAll(); }

    WorkerThreads(const WorkerThreads&) = delete;
    WorkerThreads& operator=(const WorkerThreads&) = delete;

    // Runs the work on a thread of its own, once the finished ones are
    // joined; false, and nothing run, while the bound of them still run.
    bool Start(std::function<void()> work);
    void JoinFinished();
    void JoinAll();
    // Waits up to the time for one of the bound to finish; false when all
    // of them still run.
    bool WaitForRoom(int milliseconds);

private:
    struct Worker
    {
        std::thread thread;
        std::atomic<bool> done{false};
    };

    void Join(bool all);

    std::size_t limit;
    std::list<Worker> workers;
    std::mutex lock;
    std::condition_variable finished;
};

} // namespace Fm3
