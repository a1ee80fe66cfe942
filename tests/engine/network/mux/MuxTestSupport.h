#pragma once

// Test support: a fixture with the loopback multiplexer server, the client's
// settings taken from the server's test key, the network log raised and
// captured, and a listener that records its calls.

#include "engine/foundation/log/LogCategory.h"
#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/mux/MuxConnectionListener.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/network/mux/MuxTcpConnection.h"
#include "engine/platform/CapturedLog.h"
#include "tools/servers/LoopbackMuxServer.h"

#include <chrono>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

namespace MuxTest
{

class RecordingListener : public Fm3::MuxConnectionListener
{
public:
    void OnBadConnection() override { calls.push_back("bad"); }
    void OnConnectionClosed() override { calls.push_back("closed"); }
    void OnServerData(const Fm3::ByteArray& bytes) override
    {
        data.emplace_back(reinterpret_cast<const char*>(bytes.GetArray()),
                          static_cast<std::size_t>(bytes.GetQuantity()));
        calls.push_back("data");
    }
    void OnOpened() override { calls.push_back("opened"); }

    int Count(const std::string& call) const
    {
        int n = 0;
        for (const std::string& c : calls)
            n += c == call ? 1 : 0;
        return n;
    }

    std::vector<std::string> calls;
    std::vector<std::string> data;
};

inline Fm3::ByteArray Bytes(const std::string& text)
{
    Fm3::ByteArray bytes(static_cast<int>(text.size()) + 1, 0);
    bytes.SetQuantity(static_cast<int>(text.size()));
    if (!text.empty())
        std::memcpy(bytes.GetArray(), text.data(), text.size());
    return bytes;
}

inline std::string Text(const Fm3::ByteArray& bytes)
{
    return std::string(reinterpret_cast<const char*>(bytes.GetArray()),
                       static_cast<std::size_t>(bytes.GetQuantity()));
}

class MuxFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        networkLevel = Fm3::NetworkLogCategory.GetLevel();
        defaultLevel = Fm3::DefaultLogCategory.GetLevel();
        Fm3::NetworkLogCategory.SetLevel(3);
        Fm3::DefaultLogCategory.SetLevel(3);
        ASSERT_TRUE(server.Start());
        InstallSettings();
    }

    void TearDown() override
    {
        Fm3::NetworkLogCategory.SetLevel(networkLevel);
        Fm3::DefaultLogCategory.SetLevel(defaultLevel);
    }

    // The test configuration: the server's preamble and public key.
    void InstallSettings()
    {
        Fm3::MuxSettings settings;
        settings.preamble = server.GetPreambleHex().c_str();
        settings.rsaExponent = server.GetExponentHex().c_str();
        settings.rsaModulus = server.GetModulusHex().c_str();
        Fm3::MuxSettings::Install(settings);
    }

    // Updates the connection (a multiplexer or a game connection) at the
    // given time until the condition holds (the bytes travel over loopback);
    // false after the limit.
    template <class Connection>
    bool UpdateUntil(Connection& connection, double time, const std::function<bool()>& condition,
                     std::chrono::milliseconds limit = std::chrono::seconds(2))
    {
        const auto end = std::chrono::steady_clock::now() + limit;
        for (;;)
        {
            connection.Update(time);
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }

    // Lets the bytes the server sent arrive, then updates once.
    void UpdateAfterArrival(Fm3::MuxConnection& connection, double time)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        connection.Update(time);
    }

    // A session through the confirmed open: the server has read the open
    // line (and taken the key of an encrypted one).
    void OpenSession(Fm3::MuxTcpConnection& connection, bool encrypted, std::uint32_t id = 77)
    {
        connection.SetListener(&listener);
        connection.SetServer("127.0.0.1", server.GetPort(), 199);
        connection.Open(encrypted);
        ASSERT_EQ(connection.GetState(), Fm3::MuxConnection::StateOpening);
        ASSERT_TRUE(server.Accept());
        // A connect the open's moment did not see made sends the line here.
        connection.Update(now);
        ASSERT_TRUE(server.ReadCommand(preamble, openLine));
        if (encrypted)
        {
            ASSERT_TRUE(server.TakeSessionKey(openLine));
        }
        ASSERT_TRUE(server.SendConfirmOpen(id, 5));
        ASSERT_TRUE(UpdateUntil(connection, now,
                                [&] { return connection.GetState() == Fm3::MuxConnection::StateOpen; }));
    }

    // The log lines from the first one that equals first.
    std::vector<std::string> LinesFrom(const std::string& first) const
    {
        std::vector<std::string> found;
        for (const std::string& line : log.lines)
        {
            if (!found.empty() || line == "|network|" + first)
                found.push_back(line);
        }
        return found;
    }

    bool Logged(const std::string& category, const std::string& message) const
    {
        for (const std::string& line : log.lines)
        {
            if (line == "|" + category + "|" + message)
                return true;
        }
        return false;
    }

    Fm3::LoopbackMuxServer server;
    RecordingListener listener;
    CapturedLog log;
    std::string preamble;
    std::string openLine;
    double now = 100.0;
    int networkLevel = 1;
    int defaultLevel = 2;
};

} // namespace MuxTest
