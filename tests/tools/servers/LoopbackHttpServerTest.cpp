#include "tools/servers/LoopbackHttpServer.h"

#include "LoopbackClient.h"

#include <cerrno>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <thread>
#include <vector>

using Fm3::LoopbackHttpServer;

// Silent connections fill every place of a server that serves each
// connection on a thread of its own: the one that has gone longest without
// a whole request makes room, and an honest request is answered.
TEST(LoopbackHttpServerTest, AFullTableOfSilentConnectionsLetsAnHonestRequestIn)
{
    LoopbackHttpServer server(0);
    server.SetConcurrent(true);
    server.SetResponder([](const std::string&) { return LoopbackHttpServer::MakeAnswer("served"); });
    server.AddScript({LoopbackHttpServer::Step::Respond(), LoopbackHttpServer::Step::Close()});
    ASSERT_TRUE(server.Start());
    std::vector<int> silent;
    for (int i = 0; i < LoopbackHttpServer::MaxConcurrentConnections; ++i)
    {
        silent.push_back(ConnectLoopback(server.GetPort()));
        ASSERT_GE(silent.back(), 0);
    }
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (server.GetConnectionCount() < LoopbackHttpServer::MaxConcurrentConnections &&
           std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    ASSERT_EQ(server.GetConnectionCount(), LoopbackHttpServer::MaxConcurrentConnections);

    for (int i = 0; i < 3; ++i)
    {
        const RawAnswer answer = ExchangeRaw(server.GetPort(), "POST /x HTTP/1.0\r\nContent-Length: 0\r\n\r\n");
        EXPECT_EQ(answer.bytes, LoopbackHttpServer::MakeAnswer("served")) << i;
    }
    // The oldest was shut for the first (read as an end or a reset, not the
    // wait's timeout); the place of an answered one serves the next.
    char byte;
    const ssize_t got = ::recv(silent[0], &byte, 1, 0);
    EXPECT_TRUE(got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK));
    for (int socket : silent)
        ::close(socket);
}
