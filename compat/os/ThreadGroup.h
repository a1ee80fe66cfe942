#pragma once

#include <cstddef>
#include <mutex>
#include <thread>
#include <vector>

namespace Fm3
{

// The threads a program starts and later waits for as a group.
class ThreadGroup
{
public:
    using Entry = void (*)(void* argument);

    ThreadGroup() = default;
    // Waits for every thread still running.
    ~ThreadGroup();

    ThreadGroup(const ThreadGroup&) = delete;
    ThreadGroup& operator=(const ThreadGroup&) = delete;

    // Starts a thread running entry(argument); false when it cannot start.
    bool Start(Entry entry, void* argument);

    // Returns when every thread started so far has ended.
    void WaitForAll();

    // The threads started and not yet waited for, ended ones included.
    std::size_t GetCount();

    // Sleeps the calling thread; 0 only yields.
    static void Sleep(int milliseconds);

private:
    std::mutex lock;
    std::vector<std::thread> threads;
};

} // namespace Fm3
