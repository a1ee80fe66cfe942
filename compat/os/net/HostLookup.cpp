#include "compat/os/net/HostLookup.h"

#include "compat/os/StartupFaults.h"
#include "compat/os/net/Sockets.h"

#include <arpa/inet.h>
#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <netinet/in.h>
#include <system_error>
#include <thread>

namespace Fm3
{

namespace
{

// The lookups waiting for a thread, and the threads that make them: at most
// MaxInFlight at once, each taking the next waiting lookup when its own has
// ended. Never destroyed: a thread may outlive the program's end.
struct LookupQueue
{
    std::mutex lock;
    std::deque<std::function<void()>> waiting;
    int threads = 0;
};

LookupQueue& Queue()
{
    static LookupQueue* queue = new LookupQueue;
    return *queue;
}

// A thread's work: lookups until none waits.
void MakeLookups()
{
    LookupQueue& queue = Queue();
    for (;;)
    {
        std::function<void()> lookup;
        {
            std::lock_guard<std::mutex> guard(queue.lock);
            if (queue.waiting.empty())
            {
                --queue.threads;
                return;
            }
            lookup = std::move(queue.waiting.front());
            queue.waiting.pop_front();
        }
        lookup();
    }
}

// Queues the lookup and starts a thread for it unless MaxInFlight run.
void Submit(std::function<void()> lookup)
{
    LookupQueue& queue = Queue();
    {
        std::lock_guard<std::mutex> guard(queue.lock);
        queue.waiting.push_back(std::move(lookup));
        if (queue.threads >= HostLookup::MaxInFlight)
            return;
        ++queue.threads;
    }
    try
    {
        if (StartupFaults::FailThreadStart("network"))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::thread(MakeLookups).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the lookups are made here.
        MakeLookups();
    }
}

} // namespace

struct HostLookup::Result
{
    std::atomic<bool> done{false};
    // Written before done, read after it.
    bool found = false;
    std::uint32_t address = 0;
    int error = 0;
};

HostLookup::HostLookup(const std::string& host, Resolver resolver) : result(std::make_shared<Result>())
{
    in_addr dotted{};
    if (!resolver && ::inet_pton(AF_INET, host.c_str(), &dotted) == 1)
    {
        result->found = true;
        result->address = dotted.s_addr;
        result->done.store(true, std::memory_order_release);
        return;
    }
    if (!resolver)
        resolver = [](const std::string& name, std::uint32_t& address, int& error)
        { return LookUpHostAddress(name.c_str(), address, error); };
    // The thread holds the result as long as it runs.
    auto run = [kept = result, host, resolver]()
    {
        kept->found = resolver(host, kept->address, kept->error);
        kept->done.store(true, std::memory_order_release);
    };
    Submit(run);
}

HostLookup::~HostLookup() = default;

bool HostLookup::IsDone() const
{
    return result->done.load(std::memory_order_acquire);
}

bool HostLookup::GetAddress(std::uint32_t& address, int& error) const
{
    if (!IsDone())
        return false;
    address = result->address;
    error = result->found ? 0 : result->error;
    return result->found;
}

} // namespace Fm3
