/*
 * Drives the shared MuxManager through its states: TCP is tried first, HTTP is the fallback while
 * opening, and a session ends closed or failed. TCP runs over real sockets against the loopback
 * server, while HTTP is a fake whose state the tests set by hand. What happens on a transport
 * reaches the manager through Update, so the tests call it after each event. Socket traffic needs
 * real time and is polled up to a deadline, whereas long timeouts are reached by passing later
 * times to Update.
 */
#include "MuxTestSupport.h"

#include "engine/network/mux/MuxManager.h"
#include "tools/servers/LoopbackHttpServer.h"

#include <algorithm>
#include <cstdio>

using namespace Fm3;
using namespace MuxTest;

namespace
{

// Stands in for the HTTP transport: records what the manager asks of it and
// takes the state the test gives it.
class FakeHttpTransport : public MuxConnection
{
public:
    FakeHttpTransport() { made = this; }
    // Clears the pointer only if it still refers to this object, so an older fake that dies late
    // does not hide a newer one.
    ~FakeHttpTransport() override
    {
        if (made == this)
            made = nullptr;
    }

    bool Send(const ByteArray&) override { return true; }
    void Retry() override {}
    void Update(double) override { ++updates; }
    // Keeps the values so that a test can compare them with what was set on the manager.
    void SetServer(const String& newHost, int newPort, int newIndex) override
    {
        host = newHost;
        port = newPort;
        index = newIndex;
    }
    // Goes no further than opening. The fake stays there until a test calls SetState, which lets
    // the test decide how the attempt ends.
    void Open(bool encrypt) override
    {
        encrypted = encrypt;
        state = StateOpening;
        ++opens;
    }
    void Close() override { state = StateClosing; }
    void Destroy() override { state = StateClosed; }

    // Plays the part of the network. The manager notices the new state at its next Update, not at
    // this call.
    void SetState(int newState) { state = newState; }

    int updates = 0;
    int opens = 0;

    // The manager creates the transport itself through a function pointer, so this is how a test
    // gets hold of it. Null means that no fake is alive, which the tests use as proof that the
    // manager has deleted its transport.
    static inline FakeHttpTransport* made = nullptr;
};

// The caller owns the new object. The manager deletes it when it gives the transport up.
MuxConnection* MakeFakeHttp()
{
    return new FakeHttpTransport();
}

class MuxManagerTest : public MuxFixture
{
protected:
    void SetUp() override
    {
        MuxFixture::SetUp();
        // The installed creator has to be read before the next line replaces it, or TearDown could
        // not put it back.
        installedCreator = MuxManager::GetHttpTransportCreator();
        MuxManager::SetHttpTransportCreator(&MakeFakeHttp);
        // The manager is a single instance that outlives each test, so a connection left from
        // earlier is dropped before the new values are set.
        manager.Destroy();
        manager.SetListener(&listener);
        manager.SetServerName("127.0.0.1");
        manager.SetIndex(199);
        manager.SetEncrypted(false);
    }

    // The connection goes first, while the listener is still set and valid. After that the manager
    // must not keep a pointer to the listener, because it lives on after the test.
    void TearDown() override
    {
        manager.Destroy();
        manager.SetListener(nullptr);
        MuxManager::SetHttpTransportCreator(installedCreator);
        MuxFixture::TearDown();
    }

    MuxManager& manager = MuxManager::Instance();
    MuxManager::TransportCreator installedCreator = nullptr;
};

TEST_F(MuxManagerTest, NothingListeningFallsBackToHttpWithinOneUpdate)
{
    // The port is read while the server still runs. Stopping the server then leaves a port on
    // which nobody answers.
    const int port = server.GetPort();
    server.Stop();
    manager.SetPort(port);
    manager.SetEncrypted(true);
    manager.OpenConnection();
    EXPECT_EQ(manager.GetState(), MuxManager::TcpOpening);
    // One update does the whole change: it finds the TCP attempt failed, closes it, and creates
    // and opens the HTTP transport. The checks below make sure that host, port, index, encryption
    // and listener are all handed over.
    manager.Update(now);
    ASSERT_EQ(manager.GetState(), MuxManager::HttpOpening);
    ASSERT_NE(FakeHttpTransport::made, nullptr);
    EXPECT_EQ(manager.GetConnection(), FakeHttpTransport::made);
    EXPECT_STREQ(FakeHttpTransport::made->GetHost().GetText(), "127.0.0.1");
    EXPECT_EQ(FakeHttpTransport::made->GetPort(), port);
    EXPECT_EQ(FakeHttpTransport::made->GetIndex(), 199);
    EXPECT_TRUE(FakeHttpTransport::made->IsEncrypted());
    EXPECT_EQ(FakeHttpTransport::made->GetListener(), &listener);
    EXPECT_TRUE(Logged("", "MuxManager: TCP connection closed"));
    EXPECT_TRUE(Logged("", "MuxManager: TCP connection closing"));
    EXPECT_TRUE(Logged("", "Muxmanager: ERROR, TCP, bad connection"));

    // OpenConnection in any state but closed or failed does nothing.
    manager.OpenConnection();
    EXPECT_EQ(manager.GetState(), MuxManager::HttpOpening);
    EXPECT_EQ(FakeHttpTransport::made->opens, 1);

    FakeHttpTransport::made->SetState(MuxConnection::StateOpen);
    manager.Update(now);
    EXPECT_EQ(manager.GetState(), MuxManager::HttpOpen);
    EXPECT_TRUE(Logged("", "MuxManager: HTTP connection opened"));
}

// HTTP is the last resort, so when it fails as well the manager deletes the transport and stays in
// Failed. It does not try again by itself; a new OpenConnection starts over with TCP.
TEST_F(MuxManagerTest, FailedHttpAttemptLeavesTheManagerFailedUntilTheNextOpen)
{
    const int port = server.GetPort();
    server.Stop();
    manager.SetPort(port);
    manager.OpenConnection();
    manager.Update(now);
    ASSERT_NE(FakeHttpTransport::made, nullptr);
    FakeHttpTransport::made->SetState(MuxConnection::StateBadConnection);
    manager.Update(now);
    EXPECT_EQ(manager.GetState(), MuxManager::Failed);
    EXPECT_EQ(manager.GetConnection(), nullptr);
    EXPECT_EQ(FakeHttpTransport::made, nullptr);
    EXPECT_TRUE(Logged("", "MuxManager: ERROR, HTTP, bad connection"));
    manager.OpenConnection();
    EXPECT_EQ(manager.GetState(), MuxManager::TcpOpening);
}

TEST_F(MuxManagerTest, TcpSessionOpensAndClosesThroughTheServer)
{
    manager.SetPort(server.GetPort());
    manager.OpenConnection();
    // OpenConnection returns before the server has accepted, which lets one thread play both sides
    // in turn.
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(server.ReadCommand(preamble, openLine));
    ASSERT_TRUE(server.SendConfirmOpen(3));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    // The loop is bounded by two seconds of real time, while the manager is given the same time on
    // each call. Its own timeouts therefore cannot expire here, however slow the machine is.
    while (manager.GetState() == MuxManager::TcpOpening && std::chrono::steady_clock::now() < end)
        manager.Update(now);
    ASSERT_EQ(manager.GetState(), MuxManager::TcpOpen);
    EXPECT_TRUE(Logged("", "MuxManager: TCP connection opened"));
    EXPECT_EQ(listener.Count("opened"), 1);

    // Close on a good transport waits in state 6 for the server's confirm.
    manager.Close();
    EXPECT_EQ(manager.GetState(), MuxManager::Closing);
    ByteArray frame;
    // The server first reads the frame that Close sent and then answers. The loop below shares the
    // deadline set before the open, so both waits together have two seconds.
    ASSERT_TRUE(server.ReadFrame(frame));
    ASSERT_TRUE(server.SendSingle(4));
    while (manager.GetState() == MuxManager::Closing && std::chrono::steady_clock::now() < end)
        manager.Update(now);
    EXPECT_EQ(manager.GetState(), MuxManager::Closed);
    EXPECT_EQ(manager.GetConnection(), nullptr);
    EXPECT_EQ(listener.Count("closed"), 1);
}

TEST_F(MuxManagerTest, SessionTheServerEndsLeavesTheManagerClosedForTheNextOpen)
{
    // Over TCP: the server closes an open session unasked.
    manager.SetPort(server.GetPort());
    manager.OpenConnection();
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(server.ReadCommand(preamble, openLine));
    ASSERT_TRUE(server.SendConfirmOpen(3));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (manager.GetState() == MuxManager::TcpOpening && std::chrono::steady_clock::now() < end)
        manager.Update(now);
    ASSERT_EQ(manager.GetState(), MuxManager::TcpOpen);
    // The same frame that confirms a close in the test above arrives here without a request. The
    // manager must then go from TcpOpen to Closed without falling back to HTTP.
    ASSERT_TRUE(server.SendSingle(4));
    while (manager.GetState() == MuxManager::TcpOpen && std::chrono::steady_clock::now() < end)
        manager.Update(now);
    EXPECT_EQ(manager.GetState(), MuxManager::Closed);
    EXPECT_EQ(manager.GetTransport(), nullptr);
    EXPECT_EQ(listener.Count("closed"), 1);
    EXPECT_TRUE(Logged("", "MuxManager: connection closed by the server"));
    manager.OpenConnection();
    EXPECT_EQ(manager.GetState(), MuxManager::TcpOpening);
    ASSERT_TRUE(server.Accept());
    manager.Destroy();

    // Over HTTP: the transport reports the session closed.
    const int port = server.GetPort();
    // With the server stopped the TCP attempt fails, which is the way to get the manager onto
    // HTTP.
    server.Stop();
    manager.SetPort(port);
    manager.OpenConnection();
    manager.Update(now);
    ASSERT_NE(FakeHttpTransport::made, nullptr);
    FakeHttpTransport::made->SetState(MuxConnection::StateOpen);
    manager.Update(now);
    ASSERT_EQ(manager.GetState(), MuxManager::HttpOpen);
    // A transport that reports closed after it was open means a normal end, not an error, so the
    // result is Closed and not Failed.
    FakeHttpTransport::made->SetState(MuxConnection::StateClosed);
    manager.Update(now);
    EXPECT_EQ(manager.GetState(), MuxManager::Closed);
    EXPECT_EQ(FakeHttpTransport::made, nullptr);
    // The next open begins with TCP again, although the last session ran over HTTP.
    manager.OpenConnection();
    EXPECT_EQ(manager.GetState(), MuxManager::TcpOpening);
}

TEST_F(MuxManagerTest, CloseOnABadTransportEndsAtOnce)
{
    manager.SetPort(server.GetPort());
    manager.OpenConnection();
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(server.ReadCommand(preamble, openLine));
    ASSERT_TRUE(server.SendConfirmOpen(3));
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    while (manager.GetState() == MuxManager::TcpOpening && std::chrono::steady_clock::now() < end)
        manager.Update(now);
    ASSERT_EQ(manager.GetState(), MuxManager::TcpOpen);
    server.Drop();
    // The loop watches the state of the transport, because the manager stays in TcpOpen and would
    // give no sign of the loss. The connection can be used without a null check since the manager
    // keeps a bad transport until Close.
    while (manager.GetConnection()->GetState() != MuxConnection::StateBadConnection &&
           std::chrono::steady_clock::now() < end)
        manager.Update(now);
    // An open session that goes bad stays on TCP.
    EXPECT_EQ(manager.GetState(), MuxManager::TcpOpen);
    EXPECT_EQ(FakeHttpTransport::made, nullptr);
    // A broken connection can bring no confirm from the server, so Close skips the Closing state
    // and needs no Update. The listener is still told once.
    manager.Close();
    EXPECT_EQ(manager.GetState(), MuxManager::Closed);
    EXPECT_EQ(manager.GetConnection(), nullptr);
    EXPECT_EQ(listener.Count("closed"), 1);
}

TEST_F(MuxManagerTest, TcpOpenThatGetsNoAnswerFallsBackToHttpAfterFortySeconds)
{
    manager.SetPort(server.GetPort());
    manager.OpenConnection();
    // The server takes the connection and the open line, and stays silent.
    ASSERT_TRUE(server.Accept());
    ASSERT_TRUE(server.ReadCommand(preamble, openLine));
    manager.Update(now);
    // The wait is measured in the times passed to Update, so the test does not really take forty
    // seconds. At exactly 40.0 the attempt goes on; the limit has to be exceeded, as it is at
    // 40.5.
    manager.Update(now + 40.0);
    EXPECT_EQ(manager.GetState(), MuxManager::TcpOpening);
    EXPECT_EQ(FakeHttpTransport::made, nullptr);
    manager.Update(now + 40.5);
    EXPECT_EQ(manager.GetState(), MuxManager::HttpOpening);
    ASSERT_NE(FakeHttpTransport::made, nullptr);
    EXPECT_EQ(FakeHttpTransport::made->GetPort(), server.GetPort());
    EXPECT_EQ(FakeHttpTransport::made->opens, 1);
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::Update: Error, no answer to the open command within 40 s, closing"));
    EXPECT_TRUE(Logged("", "MuxManager: TCP connection closed"));
    // The silent server sees its connection closed.
    EXPECT_TRUE(server.HasBytes(2000));
    ByteArray frame;
    EXPECT_FALSE(server.ReadFrame(frame, 2000));
}

// The game's road to a session while the network drops every packet: no
// call of the frame (the open, an update) holds it, and the manager tries
// HTTP once the TCP connect has run out of time.
TEST_F(MuxManagerTest, FirstOpenUnderASilentDropHoldsNoFrameAndFallsBackToHttpAtTheConnectLimit)
{
    LoopbackHttpServer silent;
    ASSERT_TRUE(silent.StartUnreachable());
    manager.SetPort(silent.GetPort());
    manager.SetEncrypted(true);
    std::chrono::steady_clock::duration longest{};
    // Measures the real duration of each call and keeps the longest, since a single slow call is
    // what would freeze a frame.
    auto timed = [&](const std::function<void()>& call)
    {
        const auto start = std::chrono::steady_clock::now();
        call();
        longest = std::max(longest, std::chrono::steady_clock::now() - start);
    };
    timed([&] { manager.OpenConnection(); });
    const double limit = MuxTcpConnection::ConnectTimeoutMilliseconds / 1000.0;
    double at = 0.0;
    // Time advances by a tenth of a second per update, and the extra second bounds the loop if the
    // fallback never comes. The step is added once more after the update that ends the loop, so
    // the value checked below is 0.1 above the last time passed.
    for (; at < limit + 1.0 && manager.GetState() == MuxManager::TcpOpening; at += 0.1)
        timed([&] { manager.Update(now + at); });
    EXPECT_EQ(manager.GetState(), MuxManager::HttpOpening);
    EXPECT_GE(at, limit);
    ASSERT_NE(FakeHttpTransport::made, nullptr);
    EXPECT_EQ(FakeHttpTransport::made->opens, 1);
    std::printf("longest frame of the open under a silent drop: %.3f s\n",
                std::chrono::duration<double>(longest).count());
    // A connect that blocked inside the open or an update would show up here as one long call.
    EXPECT_LT(longest, std::chrono::milliseconds(600));
    EXPECT_TRUE(Logged("network", "MuxTcpConnection::SocketOpen: Error, could not connect to socket"));
}

// A null listener, an empty name and -1 for port or index count as not set. Each is logged with a
// line of its own, and none of them stops OpenConnection. The state is read before any Update, so
// it shows that an attempt has begun, not that it could succeed.
TEST_F(MuxManagerTest, MissingSettingsAreLoggedAndTheOpenGoesOn)
{
    manager.SetListener(nullptr);
    manager.SetServerName("");
    manager.SetPort(-1);
    manager.SetIndex(-1);
    manager.OpenConnection();
    EXPECT_EQ(manager.GetState(), MuxManager::TcpOpening);
    EXPECT_TRUE(Logged("", "MuxManager::OpenConnection: Warning, no callback listener set!"));
    EXPECT_TRUE(Logged("", "MuxManager::OpenConnection: Error, no server port set"));
    EXPECT_TRUE(Logged("", "MuxManager::OpenConnection: Error, no server index set"));
    EXPECT_TRUE(Logged("", "MuxManager::OpenConnection: Error, no server name set"));
}

} // namespace
