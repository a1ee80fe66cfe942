#include "tools/servers/MuxSessionServer.h"

#include "tools/servers/MuxMissGuard.h"

#include "LoopbackClient.h"
#include "engine/network/mux/MuxConnectionListener.h"
#include "engine/network/mux/MuxFrame.h"
#include "engine/network/mux/MuxFrameReader.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/network/mux/MuxTcpConnection.h"

#include <algorithm>
#include <arpa/inet.h>
#include <condition_variable>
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
using Fm3::MuxSessionServer;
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
        : id(other.id), received(other.received), from(std::move(other.from)), port(other.port), preamble(std::move(other.preamble)),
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
    bool SendRaw(const std::string& bytes) { return Send(bytes); }
    bool SendAck(std::uint32_t count)
    {
        ByteArray frame;
        MuxFrame::MakeCount(frame, MuxFrame::Ack, count);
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
    // The address it connects from (127.0.0.1 unless set).
    std::string from;

private:
    bool Connect()
    {
        CloseSocket();
        reader.Clear();
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        if (!from.empty() && (::inet_pton(AF_INET, from.c_str(), &address.sin_addr) != 1 ||
                              ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0))
        {
            CloseSocket();
            return false;
        }
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(static_cast<std::uint16_t>(port));
        if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
        {
            CloseSocket();
            return false;
        }
        timeval limit{10, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
        return true;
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
    void OnBadConnection() override { ++bad; }
    int bad = 0;
    void OnConnectionClosed() override {}
    void OnServerData(const ByteArray& bytes) override { data.push_back(MuxFrameText(bytes)); }
    void OnOpened() override {}
    std::vector<std::string> data;
};

// The game's own TCP transport opened on the server with the server's
// preamble and key, stepped as the frames step it.
struct GameTransport
{
    explicit GameTransport(MuxSessionServer& server) : installed(Install(server))
    {
        connection.SetListener(&listener);
        connection.SetServer("127.0.0.1", server.GetPort(), 199);
        connection.Open(true);
    }

    // Before the connection is made: it takes the settings installed then.
    static bool Install(MuxSessionServer& server)
    {
        Fm3::MuxSettings settings;
        settings.preamble = server.GetPreambleHex().c_str();
        settings.rsaExponent = server.GetExponentHex().c_str();
        settings.rsaModulus = server.GetModulusHex().c_str();
        Fm3::MuxSettings::Install(settings);
        return true;
    }

    void Step() { connection.Update(now += 0.01); }

    // Steps until done, for 5 s at most; whether it is.
    bool Pump(const std::function<bool()>& done)
    {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!done() && std::chrono::steady_clock::now() < until)
        {
            Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    bool installed;
    MuxDataListener listener;
    Fm3::MuxTcpConnection connection;
    double now = 0.0;
};

class MuxSessionServerTest : public ::testing::Test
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
                std::unique_lock<std::mutex> guard(lock);
                // A "slow" packet is handled once let go.
                if (payload == "slow")
                    released.wait_for(guard, std::chrono::seconds(10), [this] { return !holding; });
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

    MuxSessionServer server;
    std::string preamble;
    std::mutex lock;
    std::condition_variable released;
    bool holding = true;
    std::vector<std::pair<MuxSessionId, std::string>> packets;
    std::vector<std::pair<MuxSessionId, bool>> events;
};

} // namespace

TEST_F(MuxSessionServerTest, SessionsLiveSideBySideAndEachGetsOnlyItsOwnAnswersAndPushes)
{
    // Two plain clients open at once, an encrypted one (the game's own
    // transport) after them.
    MuxRawClient first = Client();
    MuxRawClient second = Client();
    ASSERT_TRUE(first.SendOpen());
    ASSERT_TRUE(second.SendOpen());
    ASSERT_TRUE(first.Confirmed());
    ASSERT_TRUE(second.Confirmed());
    EXPECT_NE(first.id, second.id);

    GameTransport transport(server);
    Fm3::MuxTcpConnection& third = transport.connection;
    MuxDataListener& listener = transport.listener;
    const auto pump = [&](const std::function<bool()>& done) { return transport.Pump(done); };
    ASSERT_TRUE(pump([&] { return third.GetState() == Fm3::MuxConnection::StateOpen; }));
    const auto id3 = static_cast<MuxSessionId>(third.GetConnectionId());
    EXPECT_EQ(server.GetSessionCount(), 3);
    const auto forId = [](MuxSessionId id) { return " for " + std::to_string(id); };

    // Each packet reaches the handler with its session's id, and each
    // answer comes back on its own connection alone.
    ASSERT_TRUE(second.SendData("from second"));
    ASSERT_TRUE(first.SendData("from first"));
    ASSERT_TRUE(third.Send(MuxBytes("from third")));
    ASSERT_TRUE(pump([&] { return listener.data.size() == 1; }));
    EXPECT_EQ(listener.data[0], "from third" + forId(id3));
    EXPECT_EQ(first.NextData(), "from first" + forId(first.id));
    EXPECT_EQ(second.NextData(), "from second" + forId(second.id));
    auto handled = Packets();
    std::sort(handled.begin(), handled.end());
    std::vector<std::pair<MuxSessionId, std::string>> expected = {
        {first.id, "from first"}, {second.id, "from second"}, {id3, "from third"}};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(handled, expected);

    // A push reaches its session only; one without a session the newest;
    // one to no session is dropped.
    MuxSessionId nobody = 1;
    while (nobody == first.id || nobody == second.id || nobody == id3)
        ++nobody;
    server.Push(second.id, "to second");
    server.Push(nobody, "to nobody");
    server.Push("to the newest");
    server.Push(first.id, "to first");
    EXPECT_EQ(first.NextData(), "to first");
    EXPECT_EQ(second.NextData(), "to second");
    ASSERT_TRUE(pump([&] { return listener.data.size() == 2; }));
    EXPECT_EQ(listener.data[1], "to the newest");
    transport.Step();
    EXPECT_EQ(first.NextData(200), "");
    EXPECT_EQ(second.NextData(200), "");
    EXPECT_EQ(listener.data.size(), 2u);
    EXPECT_EQ(Events(), (std::vector<std::pair<MuxSessionId, bool>>{{first.id, true}, {second.id, true}, {id3, true}}));
    third.Destroy();
}

TEST_F(MuxSessionServerTest, AReconnectGetsItsOwnMissedPacketsWhileTheOthersCarryOn)
{
    MuxRawClient first = Client();
    MuxRawClient second = Client();
    ASSERT_TRUE(first.Open());
    ASSERT_TRUE(second.Open());
    const std::string forFirst = " for " + std::to_string(first.id);
    ASSERT_TRUE(first.SendData("a"));
    EXPECT_EQ(first.NextData(), "a" + forFirst);

    // Every connection is dropped; the sessions stay, and what is pushed
    // meanwhile waits for each one's reconnect.
    server.DropConnection();
    EXPECT_TRUE(first.IsClosed());
    EXPECT_TRUE(second.IsClosed());
    server.Push(first.id, "missed by first");
    server.Push(second.id, "missed by second");
    // The first says it got nothing: its answer comes again before what it
    // missed, and its count holds the packet the server read.
    EXPECT_EQ(first.Reconnect(0), 1);
    EXPECT_EQ(first.NextData(), "a" + forFirst);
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
    EXPECT_EQ(first.NextData(), "b" + forFirst);
    EXPECT_EQ(second.Reconnect(1), 0);
    ASSERT_TRUE(second.SendData("again"));
    EXPECT_EQ(second.NextData(), "again for " + std::to_string(second.id));

    // A reconnect of a session that does not exist is closed unanswered.
    MuxRawClient stranger = Client();
    MuxSessionId unknown = first.id + 1;
    while (unknown == 0 || unknown == second.id)
        ++unknown;
    EXPECT_EQ(stranger.Reconnect(0, unknown), -1);
    EXPECT_TRUE(stranger.IsClosed(0));
    EXPECT_EQ(server.GetReconnectCount(), 3);
    const auto handled = Packets();
    EXPECT_EQ(std::count_if(handled.begin(), handled.end(), [](const auto& p) { return p.second == "lost"; }), 0);
}

TEST_F(MuxSessionServerTest, AnEndingEndsOnlyItsSessionAndIsToldOnce)
{
    struct Case
    {
        const char* name;
        // Ends the session of the client.
        std::function<void(MuxSessionServer&, MuxRawClient&)> end;
    };
    const Case cases[] = {
        {"the client's close", [](MuxSessionServer&, MuxRawClient& client) { client.SendSingle(MuxFrame::Close); }},
        {"closing after the next packet",
         [](MuxSessionServer& mux, MuxRawClient& client)
         {
             mux.CloseAfterNextPacket();
             client.SendData("last");
         }},
    };
    std::vector<std::pair<MuxSessionId, bool>> stayed;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MuxRawClient ending = Client();
        MuxRawClient staying = Client();
        ASSERT_TRUE(ending.Open());
        ASSERT_TRUE(staying.Open());
        stayed.emplace_back(staying.id, false);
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

    // A restart ends the sessions left, each told once.
    const auto before = Events();
    ASSERT_TRUE(server.Restart());
    auto after = Events();
    after.erase(after.begin(), after.begin() + static_cast<std::ptrdiff_t>(before.size()));
    std::sort(after.begin(), after.end());
    std::sort(stayed.begin(), stayed.end());
    EXPECT_EQ(after, stayed);
    MuxRawClient fresh = Client();
    ASSERT_TRUE(fresh.Open());
}

// A client that reads nothing holds no other session, and loses its
// session once what it has not acknowledged passes the bound: the server
// holds no more of what is pushed to it.
TEST_F(MuxSessionServerTest, AClientThatDoesNotReadHoldsNobodyAndLosesItsSessionPastTheBound)
{
    MuxRawClient silent = Client();
    MuxRawClient busy = Client();
    ASSERT_TRUE(silent.Open());
    ASSERT_TRUE(busy.Open());
    const std::string big(60000, 'x');
    for (int i = 0; i < 300; ++i)
        server.Push(silent.id, big);

    const std::chrono::steady_clock::time_point begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 20; ++i)
    {
        ASSERT_TRUE(busy.SendData("ping " + std::to_string(i)));
        ASSERT_EQ(busy.NextData(), "ping " + std::to_string(i) + " for " + std::to_string(busy.id));
    }
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));

    // What it finally reads ends, far short of what was pushed.
    EXPECT_EQ(EndsOf(silent.id, true), 1);
    std::size_t drained = 0;
    char chunk[65536];
    ssize_t got = 0;
    while ((got = ::recv(silent.Socket(), chunk, sizeof chunk, 0)) > 0)
        drained += static_cast<std::size_t>(got);
    EXPECT_EQ(got, 0) << "the connection was not closed";
    EXPECT_LT(drained, MuxSessionServer::MaxUnacknowledgedBytes + 2 * big.size());
    EXPECT_EQ(silent.Reconnect(0), -1);
}

// Beyond the bound an open ends a session that has asked nothing, the one
// opened first; once every session has asked something lately, an open is
// refused and ends nobody's.
TEST_F(MuxSessionServerTest, BeyondTheBoundOnlyASessionThatAskedNothingGoes)
{
    std::vector<MuxRawClient> clients;
    clients.reserve(MuxSessionServer::MaxSessions + 2);
    for (std::size_t i = 0; i < MuxSessionServer::MaxSessions; ++i)
    {
        clients.push_back(Client());
        ASSERT_TRUE(clients.back().Open()) << i;
    }
    for (std::size_t i = 0; i < clients.size(); ++i)
    {
        if (i == 1 || i == 2)
            continue;
        ASSERT_TRUE(clients[i].SendData("awake"));
        ASSERT_EQ(clients[i].NextData(), "awake for " + std::to_string(clients[i].id)) << i;
    }
    // Bytes short of a whole packet, and an acknowledgement, are no request.
    ASSERT_TRUE(clients[1].SendAck(0));
    ASSERT_TRUE(clients[1].SendRaw(std::string("\0\x10\0part", 7)));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));

    clients.push_back(Client());
    ASSERT_TRUE(clients.back().Open());
    EXPECT_TRUE(clients[1].ReadsCloseThenEnd());
    EXPECT_EQ(EndsOf(clients[1].id, true), 1);
    ASSERT_TRUE(clients[2].SendData("awake"));
    ASSERT_EQ(clients[2].NextData(), "awake for " + std::to_string(clients[2].id));
    ASSERT_TRUE(clients.back().SendData("awake"));
    ASSERT_EQ(clients.back().NextData(), "awake for " + std::to_string(clients.back().id));

    const std::size_t eventsBefore = Events().size();
    for (int flood = 0; flood < 20; ++flood)
    {
        MuxRawClient refused = Client();
        EXPECT_FALSE(refused.Open()) << flood;
    }
    EXPECT_EQ(Events().size(), eventsBefore);
    for (std::size_t i : {std::size_t{0}, std::size_t{2}, MuxSessionServer::MaxSessions})
    {
        ASSERT_TRUE(clients[i].SendData("still"));
        EXPECT_EQ(clients[i].NextData(), "still for " + std::to_string(clients[i].id));
    }
    EXPECT_EQ(server.GetSessionCount(), static_cast<int>(MuxSessionServer::MaxSessions) + 1);
}

// Every session id is drawn at random over the range the client keeps: no
// id follows another, they reach the top half of the range, and a server
// started again does not count on from where it was.
TEST_F(MuxSessionServerTest, SessionIdsAreDrawnAtRandomOverTheWholeRange)
{
    std::vector<MuxRawClient> clients;
    clients.reserve(32);
    std::set<MuxSessionId> ids;
    for (int i = 0; i < 32; ++i)
    {
        clients.push_back(Client());
        ASSERT_TRUE(clients.back().Open());
        ids.insert(clients.back().id);
    }
    EXPECT_EQ(ids.size(), clients.size());
    MuxSessionId previous = 0;
    for (MuxSessionId id : ids)
    {
        EXPECT_GT(id, 0u);
        EXPECT_LE(id, 0x7fffffffu) << "the client keeps the id in a signed 32-bit number";
        if (previous != 0)
        {
            EXPECT_GT(id - previous, 1u) << "consecutive ids " << previous << " and " << id;
        }
        previous = id;
    }
    EXPECT_GT(*ids.rbegin(), 0x40000000u);
    ASSERT_TRUE(server.Restart());
    MuxRawClient fresh = Client();
    ASSERT_TRUE(fresh.Open());
    EXPECT_EQ(ids.count(fresh.id), 0u);
    EXPECT_GT(fresh.id - *ids.begin(), 1u);
}

// A client that knows an encrypted session's id but not its key: its
// reconnect is confirmed, but its close, its acknowledgements and a packet
// it made without the key take nothing from the game's session, which
// goes on on its own connection without a network error. The game's own
// reconnect (it has the key) gets what it missed and is taken at its next
// packet.
TEST_F(MuxSessionServerTest, AnEncryptedSessionIsTakenOverOrClosedOnlyWithItsKey)
{
    GameTransport transport(server);
    Fm3::MuxTcpConnection& game = transport.connection;
    MuxDataListener& listener = transport.listener;
    const auto pump = [&](const std::function<bool()>& done) { return transport.Pump(done); };
    ASSERT_TRUE(pump([&] { return game.GetState() == Fm3::MuxConnection::StateOpen; }));
    const auto id = static_cast<MuxSessionId>(game.GetConnectionId());
    const std::string forGame = " for " + std::to_string(id);

    MuxRawClient thief = Client();
    EXPECT_EQ(thief.Reconnect(0, id), 0);
    ASSERT_TRUE(thief.SendAck(100));
    ASSERT_TRUE(thief.SendSingle(MuxFrame::Close));
    EXPECT_TRUE(thief.IsClosed());
    EXPECT_EQ(thief.Reconnect(0, id), 0);
    ASSERT_TRUE(thief.SendData("1command=logout"));
    EXPECT_TRUE(thief.IsClosed());

    ASSERT_TRUE(game.Send(MuxBytes("mine")));
    ASSERT_TRUE(pump([&] { return listener.data.size() == 1; }));
    EXPECT_EQ(listener.data[0], "mine" + forGame);
    server.Push(id, "pushed");
    ASSERT_TRUE(pump([&] { return listener.data.size() == 2; }));
    EXPECT_EQ(listener.data[1], "pushed");
    EXPECT_EQ(EndsOf(id), 0);
    EXPECT_EQ(listener.bad, 0);

    // The game's connection lost: its reconnect gets what was pushed
    // meanwhile, and its next packet is answered.
    server.DropConnection();
    server.Push(id, "while away");
    ASSERT_TRUE(pump([&] { return listener.data.size() == 3; }));
    EXPECT_EQ(listener.data[2], "while away");
    ASSERT_TRUE(game.Send(MuxBytes("back")));
    ASSERT_TRUE(pump([&] { return listener.data.size() == 4; }));
    EXPECT_EQ(listener.data[3], "back" + forGame);
    const auto handled = Packets();
    EXPECT_EQ(std::count_if(handled.begin(), handled.end(), [](const auto& p) { return p.second != "mine" && p.second != "back"; }), 0);
    game.Destroy();
}

// A reconnect that names a live session is served, whatever its address
// (which every player of a loopback server shares) named wrongly before;
// the guessing address may still open sessions of its own.
TEST_F(MuxSessionServerTest, AReconnectToALiveSessionIsServedWhateverItsAddressMissed)
{
    MuxRawClient own = Client();
    own.from = "127.0.0.2";
    MuxRawClient other = Client();
    ASSERT_TRUE(own.Open());
    ASSERT_TRUE(other.Open());
    MuxRawClient guesser = Client();
    guesser.from = "127.0.0.2";
    for (int i = 0; i < 2 * Fm3::MuxMissGuard::MaxMisses; ++i)
    {
        MuxSessionId guess = (own.id + 2 + static_cast<MuxSessionId>(i)) & 0x7fffffff;
        if (guess == other.id || guess == 0)
            guess = 1;
        EXPECT_EQ(guesser.Reconnect(0, guess), -1) << i;
    }
    EXPECT_EQ(own.Reconnect(0), 0);
    EXPECT_EQ(other.Reconnect(0), 0);
    ASSERT_TRUE(own.SendData("back"));
    EXPECT_EQ(own.NextData(), "back for " + std::to_string(own.id));
    MuxRawClient fresh = Client();
    fresh.from = "127.0.0.2";
    EXPECT_TRUE(fresh.Open());
}

// Silent connections fill every place for a connection's first bytes: the
// one that has waited longest makes room, and an honest client is served.
TEST_F(MuxSessionServerTest, AFullTableOfSilentConnectionsLetsAnHonestClientIn)
{
    std::vector<int> silent;
    for (int i = 0; i < 65; ++i)
    {
        silent.push_back(ConnectLoopback(server.GetPort()));
        ASSERT_GE(silent.back(), 0);
    }
    MuxRawClient honest = Client();
    ASSERT_TRUE(honest.Open());
    ASSERT_TRUE(honest.SendData("hello"));
    EXPECT_EQ(honest.NextData(), "hello for " + std::to_string(honest.id));
    char byte;
    EXPECT_EQ(::recv(silent[0], &byte, 1, 0), 0) << "the oldest silent connection was not closed";
    for (int socket : silent)
        ::close(socket);
}

// A packet whose handling takes long holds neither another session's
// answers nor its own acknowledgement.
TEST_F(MuxSessionServerTest, ASlowHandlingHoldsNoOtherSessionNorItsAcknowledgement)
{
    MuxRawClient slow = Client();
    MuxRawClient quick = Client();
    ASSERT_TRUE(slow.Open());
    ASSERT_TRUE(quick.Open());
    ASSERT_TRUE(slow.SendData("slow"));
    ByteArray frame;
    ASSERT_TRUE(slow.Next(frame));
    EXPECT_EQ(frame[0], MuxFrame::Ack);
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_TRUE(quick.SendData("quick"));
        EXPECT_EQ(quick.NextData(), "quick for " + std::to_string(quick.id));
    }
    EXPECT_EQ(slow.NextData(100), "");
    {
        std::lock_guard<std::mutex> guard(lock);
        holding = false;
    }
    released.notify_all();
    EXPECT_EQ(slow.NextData(), "slow for " + std::to_string(slow.id));
}

// A client that reads what it is sent but never acknowledges it loses its
// session once what it left unacknowledged passes the bound; one that
// acknowledges is sent far more and keeps it.
TEST_F(MuxSessionServerTest, AClientThatNeverAcknowledgesLosesItsSessionPastTheBound)
{
    MuxRawClient reading = Client();
    MuxRawClient acknowledging = Client();
    ASSERT_TRUE(reading.Open());
    ASSERT_TRUE(acknowledging.Open());
    const std::string big(60000, 'x');
    for (int round = 0; round < 8; ++round)
    {
        for (int i = 0; i < 5; ++i)
        {
            server.Push(reading.id, big);
            server.Push(acknowledging.id, big);
        }
        for (int i = 0; i < 5; ++i)
            ASSERT_EQ(acknowledging.NextData(), big);
        ASSERT_TRUE(acknowledging.SendAck(static_cast<std::uint32_t>(acknowledging.received)));
        // The answer to a packet after it tells the acknowledgement was read.
        ASSERT_TRUE(acknowledging.SendData("read"));
        ASSERT_EQ(acknowledging.NextData(), "read for " + std::to_string(acknowledging.id));
    }
    // What it is still sent ends with the end of its connection.
    ByteArray frame;
    while (reading.Next(frame))
    {
    }
    EXPECT_EQ(reading.Reconnect(0), -1);
    EXPECT_EQ(EndsOf(reading.id, true), 1);
    EXPECT_EQ(EndsOf(acknowledging.id), 0);
    ASSERT_TRUE(acknowledging.SendData("still"));
    EXPECT_EQ(acknowledging.NextData(), "still for " + std::to_string(acknowledging.id));
}
