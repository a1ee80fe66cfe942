#include "tools/servers/LoopbackMuxServer.h"

#include "LoopbackClient.h"
#include "engine/network/mux/MuxConnectionListener.h"
#include "engine/network/mux/MuxFrame.h"
#include "engine/network/mux/MuxFrameReader.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/network/mux/MuxTcpConnection.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <gtest/gtest.h>
#include <mutex>
#include <poll.h>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using Fm3::ByteArray;
using Fm3::LoopbackMuxServer;
using Fm3::MuxFrame;
using Fm3::MuxSessionId;

namespace
{

std::string MuxFrameText(const ByteArray& frame)
{
    return std::string(reinterpret_cast<const char*>(frame.GetArray()), static_cast<std::size_t>(frame.GetQuantity()));
}

ByteArray MuxBytes(const std::string& text)
{
    ByteArray bytes(static_cast<int>(text.size()) + 1, 0);
    bytes.SetQuantity(static_cast<int>(text.size()));
    if (!text.empty())
        std::memcpy(bytes.GetArray(), text.data(), text.size());
    return bytes;
}

// A plain client of the server on raw sockets: it opens or reconnects, sends
// data and close frames and reads the server's frames one at a time.
class MuxRawClient
{
public:
    MuxRawClient(int port, std::string preamble) : port(port), preamble(std::move(preamble)) {}
    MuxRawClient(MuxRawClient&& other) noexcept
        : id(other.id), received(other.received), port(other.port), preamble(std::move(other.preamble)),
          fd(std::exchange(other.fd, -1)), reader(std::move(other.reader))
    {
    }
    MuxRawClient(const MuxRawClient&) = delete;
    MuxRawClient& operator=(const MuxRawClient&) = delete;
    ~MuxRawClient() { CloseSocket(); }

    // Sends the open line; Confirmed reads the confirmation.
    bool SendOpen()
    {
        return Connect() && Send(preamble + "direct&199&5 HTTP/1.1\r\n\r\n");
    }
    bool Confirmed()
    {
        ByteArray frame;
        if (!Next(frame) || frame[0] != MuxFrame::ConfirmOpen)
            return false;
        id = MuxFrame::ReadU32(frame.GetArray() + 1);
        return true;
    }
    bool Open() { return SendOpen() && Confirmed(); }
    // A new connection to the session that says it got received packets:
    // the server's count of client packets, or -1 when it is not confirmed.
    int Reconnect(int received, MuxSessionId session = 0)
    {
        ByteArray frame;
        if (!Connect() ||
            !Send(preamble + "reconnect&" + std::to_string(session ? session : id) + "&" + std::to_string(received) +
                  " HTTP/1.1") ||
            !Next(frame) || frame[0] != MuxFrame::ConfirmReconnect)
            return -1;
        return static_cast<int>(MuxFrame::ReadU32(frame.GetArray() + 1));
    }
    bool SendData(const std::string& payload)
    {
        ByteArray frame;
        return MuxFrame::MakeData(frame, MuxBytes(payload)) && Send(MuxFrameText(frame));
    }
    bool SendSingle(int type)
    {
        ByteArray frame;
        MuxFrame::MakeSingle(frame, type);
        return Send(MuxFrameText(frame));
    }
    // The next frame, whole; false at the close or after the time.
    bool Next(ByteArray& frame, int milliseconds = 5000)
    {
        const std::chrono::steady_clock::time_point deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        for (;;)
        {
            const auto result = reader.Next(frame);
            if (result == Fm3::MuxFrameReader::Complete)
                return true;
            const int left = static_cast<int>(
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count());
            pollfd entry{fd, POLLIN, 0};
            if (result != Fm3::MuxFrameReader::Incomplete || left <= 0 || ::poll(&entry, 1, left) != 1)
                return false;
            std::uint8_t chunk[65536];
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                return false;
            reader.Append(chunk, static_cast<int>(got));
        }
    }
    // The payload of the next data frame, acknowledgements passed over;
    // "" for none in the time.
    std::string NextData(int milliseconds = 5000)
    {
        ByteArray frame;
        while (Next(frame, milliseconds))
        {
            if (frame[0] == MuxFrame::Data)
            {
                ++received;
                return MuxFrameText(frame).substr(3);
            }
        }
        return {};
    }
    // Whether the server closes the connection after a close frame (any
    // data and acknowledgements before it passed over).
    bool ReadsCloseThenEnd()
    {
        ByteArray frame;
        while (Next(frame))
        {
            if (frame[0] == MuxFrame::Close)
                return IsClosed();
        }
        return false;
    }
    // Whether the server has closed the connection, with nothing more
    // after what was read.
    bool IsClosed(int milliseconds = 5000)
    {
        ByteArray frame;
        return !Next(frame, milliseconds) && reader.GetBuffered() == 0 && Ended();
    }
    int Socket() const { return fd; }

    MuxSessionId id = 0;
    int received = 0;

private:
    bool Connect()
    {
        CloseSocket();
        reader.Clear();
        fd = ConnectLoopback(port);
        return fd >= 0;
    }
    bool Send(const std::string& bytes)
    {
        return fd >= 0 && ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
    }
    bool Ended()
    {
        char byte;
        pollfd entry{fd, POLLIN, 0};
        return ::poll(&entry, 1, 0) == 1 && ::recv(fd, &byte, 1, MSG_DONTWAIT) <= 0;
    }
    void CloseSocket()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    int port;
    std::string preamble;
    int fd = -1;
    Fm3::MuxFrameReader reader;
};

struct MuxDataListener : Fm3::MuxConnectionListener
{
    void OnBadConnection() override {}
    void OnConnectionClosed() override {}
    void OnServerData(const ByteArray& bytes) override { data.push_back(MuxFrameText(bytes)); }
    void OnOpened() override {}
    std::vector<std::string> data;
};

class LoopbackMuxServerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(server.Start());
        for (std::size_t i = 0; i < server.GetPreambleHex().size(); i += 2)
            preamble += static_cast<char>(std::strtol(server.GetPreambleHex().substr(i, 2).c_str(), nullptr, 16));
        ASSERT_TRUE(server.Serve(
            [this](MuxSessionId session, const std::string& payload, bool&)
            {
                std::lock_guard<std::mutex> guard(lock);
                packets.emplace_back(session, payload);
                return std::vector<std::string>{payload + " for " + std::to_string(session)};
            },
            nullptr,
            [this](MuxSessionId session, bool opened)
            {
                std::lock_guard<std::mutex> guard(lock);
                events.emplace_back(session, opened);
            }));
    }

    MuxRawClient Client() { return MuxRawClient(server.GetPort(), preamble); }

    std::vector<std::pair<MuxSessionId, std::string>> Packets()
    {
        std::lock_guard<std::mutex> guard(lock);
        return packets;
    }
    std::vector<std::pair<MuxSessionId, bool>> Events()
    {
        std::lock_guard<std::mutex> guard(lock);
        return events;
    }
    // How often the session handler heard of the session's end; with wait,
    // once it heard of it (or after a while), and a little later again so
    // that a second telling shows.
    int EndsOf(MuxSessionId session, bool wait = false)
    {
        const auto count = [&]
        {
            const auto heard = Events();
            return static_cast<int>(std::count(heard.begin(), heard.end(), std::make_pair(session, false)));
        };
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (wait && count() == 0 && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        if (wait)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return count();
    }

    LoopbackMuxServer server;
    std::string preamble;
    std::mutex lock;
    std::vector<std::pair<MuxSessionId, std::string>> packets;
    std::vector<std::pair<MuxSessionId, bool>> events;
};

} // namespace

TEST_F(LoopbackMuxServerTest, SessionsLiveSideBySideAndEachGetsOnlyItsOwnAnswersAndPushes)
{
    // Two plain clients open at once, an encrypted one (the game's own
    // transport) after them.
    MuxRawClient first = Client();
    MuxRawClient second = Client();
    ASSERT_TRUE(first.SendOpen());
    ASSERT_TRUE(second.SendOpen());
    ASSERT_TRUE(first.Confirmed());
    ASSERT_TRUE(second.Confirmed());
    EXPECT_EQ((std::set<MuxSessionId>{first.id, second.id}), (std::set<MuxSessionId>{1, 2}));

    Fm3::MuxSettings settings;
    settings.preamble = server.GetPreambleHex().c_str();
    settings.rsaExponent = server.GetExponentHex().c_str();
    settings.rsaModulus = server.GetModulusHex().c_str();
    Fm3::MuxSettings::Install(settings);
    MuxDataListener listener;
    Fm3::MuxTcpConnection third;
    third.SetListener(&listener);
    third.SetServer("127.0.0.1", server.GetPort(), 199);
    third.Open(true);
    double now = 0.0;
    const auto pump = [&](const std::function<bool()>& done)
    {
        const std::chrono::steady_clock::time_point until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < until)
        {
            third.Update(now += 0.01);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    };
    ASSERT_TRUE(pump([&] { return third.GetState() == Fm3::MuxConnection::StateOpen; }));
    EXPECT_EQ(third.GetConnectionId(), 3);
    EXPECT_EQ(server.GetSessionCount(), 3);

    // Each packet reaches the handler with its session's id, and each
    // answer comes back on its own connection alone.
    ASSERT_TRUE(second.SendData("from second"));
    ASSERT_TRUE(first.SendData("from first"));
    ASSERT_TRUE(third.Send(MuxBytes("from third")));
    ASSERT_TRUE(pump([&] { return listener.data.size() == 1; }));
    EXPECT_EQ(listener.data[0], "from third for 3");
    EXPECT_EQ(first.NextData(), "from first for 1");
    EXPECT_EQ(second.NextData(), "from second for 2");
    auto handled = Packets();
    std::sort(handled.begin(), handled.end());
    EXPECT_EQ(handled, (std::vector<std::pair<MuxSessionId, std::string>>{
                           {1, "from first"}, {2, "from second"}, {3, "from third"}}));

    // A push reaches its session only; one without a session the newest;
    // one to no session is dropped.
    server.Push(2, "to second");
    server.Push(99, "to nobody");
    server.Push("to the newest");
    server.Push(1, "to first");
    EXPECT_EQ(first.NextData(), "to first");
    EXPECT_EQ(second.NextData(), "to second");
    ASSERT_TRUE(pump([&] { return listener.data.size() == 2; }));
    EXPECT_EQ(listener.data[1], "to the newest");
    third.Update(now += 0.01);
    EXPECT_EQ(first.NextData(200), "");
    EXPECT_EQ(second.NextData(200), "");
    EXPECT_EQ(listener.data.size(), 2u);
    EXPECT_EQ(Events(), (std::vector<std::pair<MuxSessionId, bool>>{{1, true}, {2, true}, {3, true}}));
    third.Destroy();
}

TEST_F(LoopbackMuxServerTest, AReconnectGetsItsOwnMissedPacketsWhileTheOthersCarryOn)
{
    MuxRawClient first = Client();
    MuxRawClient second = Client();
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());
    ASSERT_TRUE(first.SendData("a"));
    EXPECT_EQ(first.NextData(), "a for 1");

    // Every connection is dropped; the sessions stay, and what is pushed
    // meanwhile waits for each one's reconnect.
    server.DropConnection();
    EXPECT_TRUE(first.IsClosed());
    EXPECT_TRUE(second.IsClosed());
    server.Push(1, "missed by first");
    server.Push(2, "missed by second");
    // The first says it got nothing: its answer comes again before what it
    // missed, and its count holds the packet the server read.
    EXPECT_EQ(first.Reconnect(0), 1);
    EXPECT_EQ(first.NextData(), "a for 1");
    EXPECT_EQ(first.NextData(), "missed by first");
    EXPECT_EQ(first.NextData(200), "");
    EXPECT_EQ(second.Reconnect(0), 0);
    EXPECT_EQ(second.NextData(), "missed by second");
    EXPECT_EQ(server.GetReconnectCount(), 2);

    // A packet lost with its connection is one of any session: the second
    // loses its connection, the first goes on.
    server.LoseNextPacket();
    ASSERT_TRUE(second.SendData("lost"));
    EXPECT_TRUE(second.IsClosed());
    ASSERT_TRUE(first.SendData("b"));
    EXPECT_EQ(first.NextData(), "b for 1");
    EXPECT_EQ(second.Reconnect(1), 0);
    ASSERT_TRUE(second.SendData("again"));
    EXPECT_EQ(second.NextData(), "again for 2");

    // A reconnect of a session that does not exist is closed unanswered.
    MuxRawClient stranger = Client();
    EXPECT_EQ(stranger.Reconnect(0, 7), -1);
    EXPECT_TRUE(stranger.IsClosed(0));
    EXPECT_EQ(server.GetReconnectCount(), 3);
    const auto handled = Packets();
    EXPECT_EQ(std::count_if(handled.begin(), handled.end(), [](const auto& p) { return p.second == "lost"; }), 0);
}

TEST_F(LoopbackMuxServerTest, AnEndingEndsOnlyItsSessionAndIsToldOnce)
{
    struct Case
    {
        const char* name;
        // Ends the session of the client.
        std::function<void(LoopbackMuxServer&, MuxRawClient&)> end;
    };
    const Case cases[] = {
        {"the client's close", [](LoopbackMuxServer&, MuxRawClient& client) { client.SendSingle(MuxFrame::Close); }},
        {"closing after the next packet",
         [](LoopbackMuxServer& mux, MuxRawClient& client)
         {
             mux.CloseAfterNextPacket();
             client.SendData("last");
         }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MuxRawClient ending = Client();
        MuxRawClient staying = Client();
        ASSERT_TRUE(ending.Open());
        ASSERT_TRUE(staying.Open());
        c.end(server, ending);
        // The server's close, then the end of the connection; the answer to
        // a last packet is never sent.
        EXPECT_TRUE(ending.ReadsCloseThenEnd());
        EXPECT_EQ(EndsOf(ending.id, true), 1);
        EXPECT_EQ(EndsOf(staying.id), 0);
        // The session is gone for a reconnect and a push; the other goes on.
        server.Push(ending.id, "too late");
        EXPECT_EQ(ending.Reconnect(0), -1);
        ASSERT_TRUE(staying.SendData("still here"));
        EXPECT_EQ(staying.NextData(), "still here for " + std::to_string(staying.id));
        EXPECT_EQ(server.GetReconnectCount(), 0);
    }

    // A restart ends the sessions left, each told once, and ids count from
    // 1 again.
    const auto before = Events();
    ASSERT_TRUE(server.Restart());
    auto after = Events();
    after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before.size()));
    std::sort(after.begin(), after.end());
    EXPECT_EQ(after, (std::vector<std::pair<MuxSessionId, bool>>{{2, false}, {4, false}}));
    MuxRawClient fresh = Client();
    ASSERT_TRUE(fresh.Open());
    EXPECT_EQ(fresh.id, 1u);
}

TEST_F(LoopbackMuxServerTest, AClientThatDoesNotReadHoldsNobodyAndLosesItsConnection)
{
    MuxRawClient silent = Client();
    MuxRawClient busy = Client();
    ASSERT_TRUE(silent.Open());
    ASSERT_TRUE(busy.Open());
    // Far more than the socket buffers hold.
    const std::string big(60000, 'x');
    for (int i = 0; i < 300; ++i)
        server.Push(silent.id, big);

    const std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(busy.SendData("ping " + std::to_string(i)));
        ASSERT_EQ(busy.NextData(), "ping " + std::to_string(i) + " for 2");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));

    // After the send limit the silent client's connection is closed: what
    // it finally reads ends, and its session waits for the reconnect.
    std::this_thread::sleep_for(std::chrono::milliseconds(6000));
    std::size_t drained = 0;
    char chunk[65536];
    ssize_t got = 0;
    while ((got = ::recv(silent.Socket(), chunk, sizeof chunk, 0)) > 0)
        drained += static_cast<std::size_t>(got);
    EXPECT_EQ(got, 0) << "the connection was not closed";
    EXPECT_GT(drained, 0u);
    EXPECT_LT(drained, 300u * big.size());
    EXPECT_EQ(EndsOf(silent.id), 0);
    EXPECT_EQ(silent.Reconnect(299), 0);
    EXPECT_EQ(silent.NextData(), big);
}

TEST_F(LoopbackMuxServerTest, BeyondTheBoundTheSessionHeardFromLongestAgoGoes)
{
    std::vector<MuxRawClient> clients;
    clients.reserve(LoopbackMuxServer::MaxSessions + 1);
    for (std::size_t i = 0; i < LoopbackMuxServer::MaxSessions; ++i)
    {
        clients.push_back(Client());
        ASSERT_TRUE(clients.back().Open()) << i;
    }
    // The first session speaks up: the second is now the quietest.
    ASSERT_TRUE(clients[0].SendData("awake"));
    EXPECT_EQ(clients[0].NextData(), "awake for 1");
    EXPECT_EQ(EndsOf(2), 0);

    clients.push_back(Client());
    ASSERT_TRUE(clients.back().Open());
    EXPECT_EQ(clients.back().id, LoopbackMuxServer::MaxSessions + 1);
    EXPECT_TRUE(clients[1].ReadsCloseThenEnd());
    EXPECT_EQ(EndsOf(2, true), 1);
    for (std::size_t i : {std::size_t{0}, std::size_t{2}, LoopbackMuxServer::MaxSessions})
    {
        ASSERT_TRUE(clients[i].SendData("still"));
        EXPECT_EQ(clients[i].NextData(), "still for " + std::to_string(clients[i].id));
    }
    EXPECT_EQ(server.GetSessionCount(), static_cast<int>(LoopbackMuxServer::MaxSessions) + 1);
}
