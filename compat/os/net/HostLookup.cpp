#include "compat/os/net/HostLookup.h"

#include "compat/os/net/Sockets.h"

#include <arpa/inet.h>
#include <atomic>
#include <netinet/in.h>
#include <system_error>
#include <thread>

namespace Fm3
{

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
    try
    {
        std::thread(run).detach();
    }
    catch (const std::system_error&)
    {
        // No thread to be had: the lookup is made here.
        run();
    }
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
