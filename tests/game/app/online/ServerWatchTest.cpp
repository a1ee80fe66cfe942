#include "game/app/online/ServerWatch.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

namespace
{

using Server = ServerWatch::Server;
using State = ServerWatch::State;

// A probe whose answer the test sets, counting its tries.
struct ScriptedServers
{
    std::shared_ptr<std::atomic<bool>> answers = std::make_shared<std::atomic<bool>>(false);
    std::shared_ptr<std::atomic<int>> tries = std::make_shared<std::atomic<int>>(0);

    ServerWatch::Probe Probe() const
    {
        return [answers = answers, tries = tries](const std::string&, int, const std::atomic<bool>&)
        {
            ++*tries;
            return answers->load();
        };
    }
};

// Frames of the given time until the watch has taken the outcome of the try
// the first frame starts (bounded: the probe answers at once).
void Step(ServerWatch& watch, double frameTime)
{
    watch.Update(frameTime);
    for (int i = 0; i < 2000; ++i)
    {
        const int before = watch.GetChanges();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        watch.Update(0.0);
        if (watch.GetChanges() != before)
            break;
    }
}

} // namespace

TEST(ServerWatch, AnEndpointWithoutHostOrWithABadPortIsNoAddressAndNeverTried)
{
    struct Case
    {
        const char* host;
        int port;
    };
    for (const Case& c : {Case{"", 80}, Case{"host", 0}, Case{"host", 65536}, Case{"host", -1}})
    {
        SCOPED_TRACE(std::string(c.host) + ":" + std::to_string(c.port));
        ScriptedServers servers;
        ServerWatch watch(servers.Probe());
        watch.SetEndpoint(Server::Game, c.host, c.port);
        for (int i = 0; i < 3; ++i)
            watch.Update(10.0);
        watch.Report(Server::Game, true);
        EXPECT_EQ(watch.GetState(Server::Game), State::NoAddress);
        EXPECT_TRUE(watch.IsUnreachable(Server::Game));
        EXPECT_EQ(*servers.tries, 0);
    }
}

TEST(ServerWatch, ASilentServerIsTriedAgainUntilItAnswersAndAnAnsweringOneNowAndThen)
{
    ScriptedServers servers;
    ServerWatch watch(servers.Probe());
    watch.SetEndpoint(Server::Game, "game", 80);
    // Not tried yet: the roads stay open.
    EXPECT_EQ(watch.GetState(Server::Game), State::Unknown);
    EXPECT_FALSE(watch.IsUnreachable(Server::Game));
    Step(watch, 0.0);
    EXPECT_EQ(watch.GetState(Server::Game), State::Silent);
    EXPECT_TRUE(watch.IsUnreachable(Server::Game));
    EXPECT_EQ(*servers.tries, 1);

    // The next try waits its seconds.
    *servers.answers = true;
    watch.Update(ServerWatch::SilentRetry - 1.0);
    EXPECT_EQ(*servers.tries, 1);
    Step(watch, 1.0);
    EXPECT_EQ(*servers.tries, 2);
    EXPECT_EQ(watch.GetState(Server::Game), State::Answers);
    EXPECT_FALSE(watch.IsUnreachable(Server::Game));

    // An answering server is looked at again, less often.
    *servers.answers = false;
    watch.Update(ServerWatch::AnsweringRecheck - 1.0);
    EXPECT_EQ(*servers.tries, 2);
    Step(watch, 1.0);
    EXPECT_EQ(*servers.tries, 3);
    EXPECT_EQ(watch.GetState(Server::Game), State::Silent);
    // The other server has no endpoint.
    EXPECT_EQ(watch.GetState(Server::Mux), State::NoAddress);
}

TEST(ServerWatch, WhatARequestLearntCountsAndEveryChangeIsCounted)
{
    ScriptedServers servers;
    *servers.answers = true;
    ServerWatch watch(servers.Probe());
    watch.SetEndpoint(Server::Mux, "mux", 8002);
    const int start = watch.GetChanges();
    watch.Report(Server::Mux, false);
    EXPECT_EQ(watch.GetState(Server::Mux), State::Silent);
    EXPECT_EQ(watch.GetChanges(), start + 1);
    // The same news again changes nothing.
    watch.Report(Server::Mux, false);
    EXPECT_EQ(watch.GetChanges(), start + 1);
    // The report put off the next try.
    watch.Update(ServerWatch::SilentRetry - 1.0);
    EXPECT_EQ(*servers.tries, 0);
    watch.Report(Server::Mux, true);
    EXPECT_EQ(watch.GetState(Server::Mux), State::Answers);
    EXPECT_EQ(watch.GetChanges(), start + 2);
    // A new endpoint is not known yet.
    watch.SetEndpoint(Server::Mux, "other", 8002);
    EXPECT_EQ(watch.GetState(Server::Mux), State::Unknown);
}

TEST(ServerWatch, TheConnectionProbeTellsAListeningPortFromAClosedOne)
{
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_GE(listener, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ASSERT_EQ(::listen(listener, 4), 0);
    socklen_t length = sizeof address;
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length), 0);
    const int port = ntohs(address.sin_port);

    const std::atomic<bool> abandon{false};
    EXPECT_TRUE(ServerWatch::ConnectProbe("127.0.0.1", port, abandon));
    ::close(listener);
    EXPECT_FALSE(ServerWatch::ConnectProbe("127.0.0.1", port, abandon));

    // The whole watch over the real probe: the closed port is silent.
    ServerWatch watch;
    watch.SetEndpoint(Server::Game, "127.0.0.1", port);
    Step(watch, 0.0);
    EXPECT_EQ(watch.GetState(Server::Game), State::Silent);
}
