/*
 * Gives HTTP tests simulated time, polling with a limit, and access to the library's trace. The
 * fake clocks count only once a test installs them through the Use functions; they then stand
 * still until the test stores a new value. The wait helpers measure their limit on the real steady
 * clock, so a frozen fake clock can't stop them from timing out. The fixture enters its new
 * directory before it starts the library, and the trace readers look for the log in that
 * directory.
 */
#pragma once

// Test support: a fixture that runs the HTTP library in a fresh directory
// (where its trace "logNet.txt" goes), shuts it down after each test, and
// clocks the tests can set.

#include "compat/os/Clock.h"
#include "compat/os/net/InternetSettings.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "tools/servers/LoopbackHttpServer.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fstream>
#include <functional>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace HttpTest
{

// The injected clocks: the tick count in milliseconds and the wall clock in
// seconds since 1970.
inline std::atomic<std::int64_t> fakeMilliseconds{1000000};
// Independent of the tick count: moving one clock leaves the other where it was.
inline std::atomic<std::int64_t> fakeWallSeconds{1700000000};

inline std::int64_t FakeCounter()
{
    return fakeMilliseconds.load();
}

inline Fm3::UtcTime FakeUtc()
{
    const std::time_t seconds = static_cast<std::time_t>(fakeWallSeconds.load());
    std::tm broken{};
    gmtime_r(&seconds, &broken);
    // tm counts years from 1900 and months from 0, so a tm_year of 123 and a tm_mon of 10 become
    // 2023 and 11.
    return Fm3::UtcTime{broken.tm_year + 1900, broken.tm_mon + 1, broken.tm_mday,
                        broken.tm_hour,        broken.tm_min,     broken.tm_sec};
}

inline void UseFakeTicks()
{
    Fm3::SetPerformanceCounterSource(&FakeCounter, 1000);
}

inline void UseFakeWallClock()
{
    Fm3::SetUtcTimeSource(&FakeUtc);
}

// Polls until the condition holds; false after the limit.
inline bool WaitUntil(const std::function<bool()>& condition, int limitMilliseconds = 10000)
{
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
    // The condition is tested before the deadline, so it runs at least once even with a limit of
    // 0.
    while (!condition())
    {
        if (std::chrono::steady_clock::now() > end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// Updates the transfer as a frame loop would until it is done.
inline bool RunTransfer(Fm3::HTTPTransfer& transfer, int limitMilliseconds = 10000)
{
    return WaitUntil([&] { return transfer.Update(); }, limitMilliseconds);
}

inline std::string PortText(int port)
{
    return std::to_string(port);
}

class HttpFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        char path[4096];
        ASSERT_NE(getcwd(path, sizeof path), nullptr);
        previousDirectory = path;
        const char* base = std::getenv("FM_TEST_TMP");
        std::string root = base && *base ? base : "/tmp";
        ::mkdir(root.c_str(), 0700);
        std::string pattern = root + "/httpXXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        // mkdtemp has replaced the six X in place, so pattern now holds the real path.
        directory = pattern;
        ASSERT_EQ(chdir(directory.c_str()), 0);
        Fm3::HTTPConnection::startup(true);
    }

    void TearDown() override
    {
        Fm3::ReleaseSharedHttpConnection();
        Fm3::HTTPConnection::shutdown();
        // The injected sources go only after shutdown has returned. The fake clocks' values are
        // not reset, so a later test in the same process finds them as they were left.
        Fm3::SetPerformanceCounterSource(nullptr, 1000);
        Fm3::SetUtcTimeSource(nullptr);
        Fm3::SetInternetSettingSource(nullptr);
        ASSERT_EQ(chdir(previousDirectory.c_str()), 0);
    }

    std::vector<std::string> TraceLines() const
    {
        std::vector<std::string> lines;
        std::ifstream file(directory + "/logNet.txt");
        std::string line;
        // A missing log gives no lines, so CountTrace then returns 0.
        while (std::getline(file, line))
            lines.push_back(line);
        return lines;
    }

    // The trace texts, without identity and clock.
    std::vector<std::string> TraceTexts() const
    {
        std::vector<std::string> texts;
        for (const std::string& line : TraceLines())
        {
            // The text lies between the first ") " and the last " (clock:". In "(7) sent
            // (clock:5)" these are at 2 and 8, so four characters from 4 give "sent". Lines
            // lacking either mark are skipped.
            const std::size_t open = line.find(") ");
            const std::size_t clock = line.rfind(" (clock:");
            if (open != std::string::npos && clock != std::string::npos && clock > open)
                texts.push_back(line.substr(open + 2, clock - open - 2));
        }
        return texts;
    }

    int CountTrace(const std::string& text) const
    {
        int count = 0;
        for (const std::string& line : TraceTexts())
            count += line == text ? 1 : 0;
        return count;
    }

    std::string previousDirectory;
    std::string directory;
};

} // namespace HttpTest
