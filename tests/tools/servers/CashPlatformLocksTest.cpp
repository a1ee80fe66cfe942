// The cash platform's turns: a call to the database lets the state go, so
// that other threads' sections run meanwhile; the store's turn of a writing
// batch is held for the whole batch, and a call from a batch without it
// waits for it with the state let go.
#include "tools/servers/CashPlatformLocks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <future>
#include <thread>

using Fm3::CashPlatformLocks;

namespace
{

constexpr auto Patience = std::chrono::seconds(10);

// A thread in a section of its own (writing or not) whose database call
// waits until released.
class HeldCall
{
public:
    HeldCall(CashPlatformLocks& locks, bool stores)
        : thread(
              [this, &locks, stores]
              {
                  CashPlatformLocks::Section section(locks, stores);
                  locks.Outside(
                      [this]
                      {
                          inside.set_value();
                          release.wait();
                          return true;
                      });
                  returned = true;
              })
    {
    }
    ~HeldCall()
    {
        Release();
        thread.join();
    }

    bool WaitInside() { return insideSeen.wait_for(Patience) == std::future_status::ready; }
    void Release()
    {
        if (!released.exchange(true))
            releaseSet.set_value();
    }
    bool Returned() const { return returned; }

private:
    std::promise<void> inside;
    std::future<void> insideSeen = inside.get_future();
    std::promise<void> releaseSet;
    std::shared_future<void> release = releaseSet.get_future().share();
    std::atomic<bool> released{false};
    std::atomic<bool> returned{false};
    std::thread thread;
};

// Whether the work on a thread of its own ended in time.
bool EndsInTime(std::future<void>& done)
{
    return done.wait_for(Patience) == std::future_status::ready;
}

} // namespace

TEST(CashPlatformLocksTest, ADatabaseCallLetsTheStateGoForEveryOtherSection)
{
    for (const bool stores : {true, false})
    {
        SCOPED_TRACE(stores ? "a writing batch" : "a batch that reads");
        CashPlatformLocks locks;
        HeldCall held(locks, stores);
        ASSERT_TRUE(held.WaitInside());
        std::future<void> other =
            std::async(std::launch::async, [&] { CashPlatformLocks::Section section(locks); });
        EXPECT_TRUE(EndsInTime(other)) << "another section waited for the database call";
        EXPECT_FALSE(held.Returned());
        held.Release();
    }
}

TEST(CashPlatformLocksTest, AWritingBatchKeepsTheStoresTurnAndACallWithoutItWaitsWithTheStateLetGo)
{
    CashPlatformLocks locks;
    HeldCall writer(locks, true);
    ASSERT_TRUE(writer.WaitInside());
    // A second writing batch, and a call from a batch that reads: both wait
    // for the first batch's turn, the state free meanwhile.
    std::atomic<bool> secondIn{false};
    std::atomic<bool> readerCalled{false};
    std::future<void> second = std::async(std::launch::async,
                                          [&]
                                          {
                                              CashPlatformLocks::Section section(locks, true);
                                              secondIn = true;
                                          });
    std::future<void> reader = std::async(std::launch::async,
                                          [&]
                                          {
                                              CashPlatformLocks::Section section(locks);
                                              locks.Outside([&] { return readerCalled = true; });
                                          });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    std::future<void> other =
        std::async(std::launch::async, [&] { CashPlatformLocks::Section section(locks); });
    EXPECT_TRUE(EndsInTime(other)) << "a section waited for another's turn with the state held";
    EXPECT_FALSE(secondIn);
    EXPECT_FALSE(readerCalled);
    writer.Release();
    EXPECT_TRUE(EndsInTime(second));
    EXPECT_TRUE(EndsInTime(reader));
    EXPECT_TRUE(secondIn);
    EXPECT_TRUE(readerCalled);
}
