#include "engine/network/http/HTTPWorkerList.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

using namespace Fm3;

// The shut-down's wait ends as the last worker unlists its connection, not
// at the next look of its interval.
TEST(HTTPWorkerList, TheWaitUntilEmptyEndsAsTheLastConnectionGoes)
{
    HTTPWorkerList list;
    int first = 0;
    int second = 0;
    auto* const a = reinterpret_cast<HTTPConnectionBase*>(&first);
    auto* const b = reinterpret_cast<HTTPConnectionBase*>(&second);
    list.Add(a, std::thread());
    list.Add(b, std::thread(
                    [&list, a, b]
                    {
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        list.Remove(a);
                        std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        list.Remove(b);
                    }));
    EXPECT_FALSE(list.IsEmpty());
    const auto start = std::chrono::steady_clock::now();
    // Looked at only every minute, it would wait that long.
    list.WaitUntilEmpty(60000);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(20));
    EXPECT_TRUE(list.IsEmpty());
    list.JoinEnded();
}
