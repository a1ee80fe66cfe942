// A host's lookup runs beside its caller: a dotted address is read at once,
// a name is looked up on a thread of its own, and a lookup that does not
// end holds nobody, not even the one who gives it up.

#include "compat/os/net/HostLookup.h"
#include "compat/os/StartupFaults.h"
#include "compat/os/net/SocketErrors.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <string>
#include <thread>
#include <vector>

using namespace Fm3;

namespace
{

// Waits (a few seconds at most) for the lookup to end.
bool Ends(const HostLookup& lookup)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!lookup.IsDone() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return lookup.IsDone();
}

} // namespace

TEST(HostLookup, DottedAddressesAtOnceNamesOnAThreadOfTheirOwn)
{
    std::uint32_t address = 0;
    int error = -1;
    const HostLookup dotted("127.0.0.1");
    ASSERT_TRUE(dotted.IsDone());
    EXPECT_TRUE(dotted.GetAddress(address, error));
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
    EXPECT_EQ(error, 0);

    const HostLookup name("localhost");
    ASSERT_TRUE(Ends(name));
    address = 0;
    EXPECT_TRUE(name.GetAddress(address, error));
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));

    const HostLookup refused("shop.example",
                             [](const std::string& host, std::uint32_t&, int& failure)
                             {
                                 failure = host == "shop.example" ? SocketError::HostNotFound : 0;
                                 return false;
                             });
    ASSERT_TRUE(Ends(refused));
    EXPECT_FALSE(refused.GetAddress(address, error));
    EXPECT_EQ(error, SocketError::HostNotFound);
}

TEST(HostLookup, ALookupThatDoesNotEndHoldsNeitherItsCallerNorItsEnd)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto finished = std::make_shared<std::atomic<bool>>(false);
    auto lookup = std::make_unique<HostLookup>(
        "silent.example",
        [release, finished](const std::string&, std::uint32_t& address, int&)
        {
            while (!release->load())
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            address = htonl(INADDR_LOOPBACK);
            finished->store(true);
            return true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(lookup->IsDone());
    std::uint32_t address = 0;
    int error = 0;
    EXPECT_FALSE(lookup->GetAddress(address, error));
    // Given up while it runs: the end does not wait for it.
    const auto start = std::chrono::steady_clock::now();
    lookup.reset();
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
    // The lookup ends by itself later, its result unheard.
    release->store(true);
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!finished->load() && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_TRUE(finished->load());
}

// Many lookups at once, as a silent name server and a player who tries again
// and again make them: no more than MaxInFlight run at a time, the others
// wait and are made once a thread is free, and each ends with its answer.
TEST(HostLookup, NoMoreThanMaxInFlightLookupsRunAtOnce)
{
    auto release = std::make_shared<std::atomic<bool>>(false);
    auto running = std::make_shared<std::atomic<int>>(0);
    auto most = std::make_shared<std::atomic<int>>(0);
    const HostLookup::Resolver held =
        [release, running, most](const std::string& host, std::uint32_t& address, int&)
    {
        const int now = ++*running;
        for (int seen = most->load(); now > seen && !most->compare_exchange_weak(seen, now);)
        {
        }
        while (!release->load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        address = htonl(static_cast<std::uint32_t>(std::stoi(host)));
        --*running;
        return true;
    };
    constexpr int Count = 3 * HostLookup::MaxInFlight + 1;
    std::vector<std::unique_ptr<HostLookup>> lookups;
    for (int i = 0; i < Count; ++i)
        lookups.push_back(std::make_unique<HostLookup>(std::to_string(i), held));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (running->load() < HostLookup::MaxInFlight && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // Given time, no more start.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    EXPECT_EQ(running->load(), HostLookup::MaxInFlight);
    for (const auto& lookup : lookups)
        EXPECT_FALSE(lookup->IsDone());
    release->store(true);
    for (int i = 0; i < Count; ++i)
    {
        ASSERT_TRUE(Ends(*lookups[static_cast<std::size_t>(i)])) << i;
        std::uint32_t address = 0;
        int error = -1;
        EXPECT_TRUE(lookups[static_cast<std::size_t>(i)]->GetAddress(address, error));
        EXPECT_EQ(address, htonl(static_cast<std::uint32_t>(i)));
    }
    EXPECT_EQ(most->load(), HostLookup::MaxInFlight);
}

// Without a thread to be had, the lookup is made at once by its caller.
TEST(HostLookup, WithoutAThreadTheCallerMakesTheLookup)
{
    StartupFaults::Arm("network", StartupFaults::ThreadStart);
    const std::thread::id caller = std::this_thread::get_id();
    std::thread::id maker;
    const HostLookup lookup("shop.example",
                            [&maker](const std::string&, std::uint32_t& address, int&)
                            {
                                maker = std::this_thread::get_id();
                                address = htonl(INADDR_LOOPBACK);
                                return true;
                            });
    StartupFaults::Disarm();
    ASSERT_TRUE(lookup.IsDone());
    EXPECT_EQ(maker, caller);
    std::uint32_t address = 0;
    int error = -1;
    EXPECT_TRUE(lookup.GetAddress(address, error));
    EXPECT_EQ(address, htonl(INADDR_LOOPBACK));
}
