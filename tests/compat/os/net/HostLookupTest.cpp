// A host's lookup runs beside its caller: a dotted address is read at once,
// a name is looked up on a thread of its own, and a lookup that does not
// end holds nobody, not even the one who gives it up.

#include "compat/os/net/HostLookup.h"
#include "compat/os/net/SocketErrors.h"

#include <arpa/inet.h>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <memory>
#include <netinet/in.h>
#include <thread>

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
