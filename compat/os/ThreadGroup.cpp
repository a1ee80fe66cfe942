/*
 * Keeps the started threads in a list under one lock and joins them in batches. WaitForAll takes
 * the whole list out under the lock but joins outside it, so threads of the group can still call
 * Start or GetCount; it repeats until a pass finds the list empty.
 */
#include "compat/os/ThreadGroup.h"

#include <chrono>
#include <system_error>

namespace Fm3
{

ThreadGroup::~ThreadGroup()
{
    WaitForAll();
}

bool ThreadGroup::Start(Entry entry, void* argument)
{
    if (!entry)
        return false;
    try
    {
        std::thread thread(entry, argument);
        std::lock_guard<std::mutex> guard(lock);
        threads.push_back(std::move(thread));
        return true;
    }
    catch (const std::system_error&)
    {
        return false;
    }
}

void ThreadGroup::WaitForAll()
{
    for (;;)
    {
        std::vector<std::thread> running;
        {
            std::lock_guard<std::mutex> guard(lock);
            running.swap(threads);
        }
        if (running.empty())
            return;
        for (std::thread& thread : running)
        {
            // A group thread that calls WaitForAll cannot join itself, so its own handle is
            // detached instead.
            if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
                thread.join();
            else if (thread.joinable())
                thread.detach();
        }
    }
}

std::size_t ThreadGroup::GetCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return threads.size();
}

void ThreadGroup::Sleep(int milliseconds)
{
    if (milliseconds <= 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace Fm3
