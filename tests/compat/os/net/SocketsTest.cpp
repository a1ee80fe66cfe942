#include "compat/os/net/SocketErrors.h"
#include "compat/os/net/Sockets.h"

#include <arpa/inet.h>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace Fm3;

namespace
{

// A listening loopback socket of the test's own.
struct Listener
{
    explicit Listener(int backlog = 4)
    {
        socket = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        ::bind(socket, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(socket, backlog);
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&address), &length);
        port = ntohs(address.sin_port);
    }
    ~Listener() { Close(); }
    void Close()
    {
        if (socket >= 0)
            ::close(socket);
        socket = -1;
    }
    int socket;
    int port;
};

class SocketsTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(StartSockets(1), 0); }
    void TearDown() override
    {
        while (GetStartedSocketUsers() > 0)
            CleanupSockets();
    }

    static std::uint32_t Loopback()
    {
        std::uint32_t address = 0;
        EXPECT_TRUE(ResolveHostAddress("127.0.0.1", address));
        return address;
    }
};

TEST(SocketErrors, ErrnoValuesMapToWindowsSocketsNumbers)
{
    const struct
    {
        int error;
        int expected;
    } cases[] = {
        {EAGAIN, 10035},        {EMSGSIZE, 10040},      {EACCES, 10013},       {EMFILE, 10024},
        {EALREADY, 10037},      {ENOTSOCK, 10038},      {EADDRINUSE, 10048},   {EADDRNOTAVAIL, 10049},
        {ENETDOWN, 10050},      {ENETUNREACH, 10051},   {ENETRESET, 10052},    {ECONNABORTED, 10053},
        {ECONNRESET, 10054},    {ESHUTDOWN, 10058},     {ETIMEDOUT, 10060},    {ECONNREFUSED, 10061},
        {EHOSTDOWN, 10064},     {EINTR, 10004},         {EINVAL, 10022},       {0, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SocketErrorFromErrno(c.error), c.expected) << c.error;
}

TEST_F(SocketsTest, StartAndCleanupAreCountedAndGuardEveryCall)
{
    EXPECT_EQ(StartSockets(0), SocketError::VersionNotSupported);
    EXPECT_EQ(StartSockets(1), 0);
    EXPECT_EQ(GetStartedSocketUsers(), 2);
    EXPECT_EQ(CleanupSockets(), 0);
    EXPECT_EQ(CleanupSockets(), 0);
    EXPECT_EQ(CleanupSockets(), -1);
    EXPECT_EQ(GetSocketError(), SocketError::NotInitialised);

    EXPECT_EQ(OpenStreamSocket(), InvalidSocket);
    EXPECT_EQ(GetSocketError(), SocketError::NotInitialised);
    std::uint32_t address = 0;
    EXPECT_FALSE(ResolveHostAddress("127.0.0.1", address));
    EXPECT_EQ(GetSocketError(), SocketError::NotInitialised);
}

TEST_F(SocketsTest, ExchangeOverLoopbackWithNonBlockingReadsAndNoSignalOnAClosedPeer)
{
    Listener listener;
    const SocketHandle socket = OpenStreamSocket();
    ASSERT_NE(socket, InvalidSocket);
    ASSERT_EQ(ConnectSocket(socket, Loopback(), listener.port), 0);
    const int peer = ::accept(listener.socket, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(SetSocketNonBlocking(socket, true), 0);

    char buffer[16];
    EXPECT_EQ(PollSocketReadable(socket), 0);
    EXPECT_EQ(ReceiveSocket(socket, buffer, sizeof buffer), -1);
    EXPECT_EQ(GetSocketError(), SocketError::WouldBlock);

    EXPECT_EQ(SendSocket(socket, "ping", 4), 4);
    ASSERT_EQ(::send(peer, "pong", 4, 0), 4);
    ASSERT_EQ(::recv(peer, buffer, sizeof buffer, 0), 4);
    for (int i = 0; i < 200 && PollSocketReadable(socket) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(PollSocketReadable(socket), 1);
    EXPECT_EQ(ReceiveSocket(socket, buffer, sizeof buffer), 4);
    EXPECT_EQ(std::string(buffer, 4), "pong");

    // The peer's close reads as readable and then as 0 bytes; sending on
    // fails without raising SIGPIPE.
    ::close(peer);
    for (int i = 0; i < 200 && PollSocketReadable(socket) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    EXPECT_EQ(PollSocketReadable(socket), 1);
    EXPECT_EQ(ReceiveSocket(socket, buffer, sizeof buffer), 0);
    int result = 0;
    for (int i = 0; i < 50 && result >= 0; ++i)
        result = SendSocket(socket, "more", 4);
    EXPECT_EQ(result, -1);
    EXPECT_EQ(GetSocketError(), SocketError::ConnectionReset);
    EXPECT_EQ(CloseSocket(socket), 0);
}

TEST_F(SocketsTest, WaitEndsWhenTheSocketIsReadyOrTheTimeRunsOut)
{
    Listener listener;
    const SocketHandle socket = OpenStreamSocket();
    ASSERT_NE(socket, InvalidSocket);
    ASSERT_EQ(ConnectSocket(socket, Loopback(), listener.port), 0);
    const int peer = ::accept(listener.socket, nullptr, nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_EQ(SetSocketNonBlocking(socket, true), 0);
    EXPECT_EQ(SetSocketNoDelay(socket, true), 0);

    // Nothing to read: the wait takes its time and says so.
    const auto before = std::chrono::steady_clock::now();
    EXPECT_EQ(WaitSocket(socket, true, false, 50), 0);
    EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(45));
    EXPECT_EQ(WaitSocket(socket, false, true, 1000), 1);

    // Bytes sent while it waits end the wait at once.
    std::thread sender([peer] { ::send(peer, "x", 1, 0); });
    EXPECT_EQ(WaitSocket(socket, true, false, 10000), 1);
    sender.join();
    char byte;
    EXPECT_EQ(ReceiveSocket(socket, &byte, 1), 1);

    ::close(peer);
    EXPECT_EQ(CloseSocket(socket), 0);
    EXPECT_EQ(WaitSocket(socket, true, false, 0), -1);
    EXPECT_EQ(GetSocketError(), SocketError::NotASocket);
}

TEST_F(SocketsTest, ConnectFailuresCarryTheirNumbers)
{
    Listener listener;
    const int closedPort = listener.port;
    listener.Close();
    const SocketHandle socket = OpenStreamSocket();
    EXPECT_EQ(ConnectSocket(socket, Loopback(), closedPort), -1);
    EXPECT_EQ(GetSocketError(), SocketError::ConnectionRefused);
    CloseSocket(socket);

    std::uint32_t address = 0;
    EXPECT_FALSE(ResolveHostAddress("", address));
    EXPECT_EQ(GetSocketError(), SocketError::HostNotFound);
    EXPECT_EQ(ConnectSocket(-1, Loopback(), closedPort), -1);
    EXPECT_EQ(GetSocketError(), 10009);
}

TEST_F(SocketsTest, WaitingConnectIsAbandonedOnRequest)
{
    // A full queue: the system drops further connection attempts, so a
    // connect waits.
    Listener listener(0);
    const SocketHandle filler = OpenStreamSocket();
    ASSERT_EQ(ConnectSocket(filler, Loopback(), listener.port), 0);

    std::atomic<bool> abandon{false};
    std::atomic<int> result{1};
    const SocketHandle socket = OpenStreamSocket();
    std::thread connecting([&] { result = ConnectSocket(socket, Loopback(), listener.port, &abandon); });
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(result.load(), 1); // still waiting
    const auto before = std::chrono::steady_clock::now();
    abandon = true;
    connecting.join();
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500));
    EXPECT_EQ(result.load(), -1);
    CloseSocket(socket);
    CloseSocket(filler);
}

} // namespace
