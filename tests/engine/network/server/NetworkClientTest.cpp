/*
 * Runs NetworkClient against loopback servers with prepared answers, or against ports where nobody
 * listens, and checks routes, retries, status values and log lines. A test chooses the proxy
 * source and usually the server, calls Send, then pumps Update until enough events have reached
 * application.delivered. Results are read from the request, the delivered events and the captured
 * log. The log and the events pile up within a test, so one that sends again clears them or waits
 * for a higher count.
 */
#include "ServerTestSupport.h"

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

using namespace Fm3;
using namespace ServerTest;

namespace
{

using Server = LoopbackHttpServer;

// A loopback port where nothing listens.
int ClosedPort()
{
    // Binding to port 0 lets the system pick a free port, which getsockname reads back. The socket
    // never listens and is closed again, so a connection to that port is refused. If either call
    // fails the result is 0.
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        ::close(fd);
        return 0;
    }
    ::close(fd);
    return ntohs(address.sin_port);
}

// Carries the port from UseProxy to ProxySetting, which is a plain function and has no other way
// to receive it.
std::string proxyServerSetting;

bool ProxySetting(const char* name, std::string& value)
{
    const std::string key = name;
    if (key == "ProxyEnable")
    {
        // The explicit length keeps the three zero bytes; assigning the literal alone would stop
        // at the first zero and give a one-byte value.
        value.assign("\x01\x00\x00\x00", 4);
        return true;
    }
    if (key == "ProxyServer")
    {
        value = proxyServerSetting;
        return true;
    }
    return false;
}

void UseProxy(int port)
{
    proxyServerSetting = "http=127.0.0.1:" + std::to_string(port);
    SetInternetSettingSource(&ProxySetting);
}

bool NoProxySetting(const char*, std::string&)
{
    return false;
}

std::shared_ptr<NetworkRequest> RankingRequest()
{
    auto request = std::make_shared<NetworkRequest>();
    request->NewCommand("getranking");
    request->AddParameterInt("track", 1);
    return request;
}

class NetworkClientTest : public ServerFixture
{
protected:
    void SetUp() override
    {
        ServerFixture::SetUp();
        // Installed for each test, so a proxy set through UseProxy in an earlier test does not
        // carry over.
        SetInternetSettingSource(&NoProxySetting);
    }
};

} // namespace

TEST_F(NetworkClientTest, WithoutServerEachRouteIsTriedFourTimesThenGivenUp)
{
    for (const bool withProxy : {false, true})
    {
        SCOPED_TRACE(withProxy ? "with proxy" : "direct");
        log.Clear();
        application.delivered.clear();
        if (withProxy)
            UseProxy(ClosedPort());
        NetworkClient client;
        client.DetectProxy();
        EXPECT_EQ(client.IsProxyEnabled(), withProxy);
        auto request = RankingRequest();
        NetworkEvent* job = client.Send(request.get(), nullptr, nullptr);
        ASSERT_NE(job, nullptr);
        EXPECT_EQ(job->mpRequest, request.get());
        ASSERT_TRUE(Pump(client, 1));
        // A route gets four tries. Without a proxy there is one route, so 4 failures; with one,
        // four tries through it are followed by four direct ones, so 8. Giving up is logged and
        // delivered once either way.
        EXPECT_EQ(CountLog("Transfer failed, no transfer"), withProxy ? 8 : 4);
        EXPECT_EQ(CountLog("give up"), 1);
        ASSERT_EQ(application.delivered.size(), 1u);
        EXPECT_EQ(application.delivered[0].type, "Fm3.NetworkEvent");
        EXPECT_EQ(application.delivered[0].request, request.get());
        EXPECT_EQ(request->GetStatus(), NetworkRequest::StatusGivenUp);
        EXPECT_FALSE(client.IsBusy());
        // Nothing more comes.
        client.Update();
        EXPECT_EQ(application.delivered.size(), 1u);
    }
}

TEST_F(NetworkClientTest, ProxyThatNeverAnswersIsLeftForGoodAfterFourTries)
{
    const int proxyPort = ClosedPort();
    UseProxy(proxyPort);
    NetworkClient client;
    client.DetectProxy();
    client.SetServer("127.0.0.1", ClosedPort(), "/qv47/server");
    auto request = RankingRequest();
    client.Send(request.get(), nullptr, nullptr);
    ASSERT_TRUE(Pump(client, 1));
    EXPECT_EQ(request->GetStatus(), NetworkRequest::StatusGivenUp);

    const std::string proxied = "proxy=127.0.0.1, proxyport=" + std::to_string(proxyPort);
    // Direct transfers made after leaving the proxy still print its port, so only the proxy name
    // tells the two routes apart.
    const std::string direct = "proxy=none, proxyport=" + std::to_string(proxyPort);
    std::vector<std::string> routes;
    for (const std::string& line : LogStartingWith("NewTransfer, "))
        routes.push_back(line.find(proxied) != std::string::npos  ? "proxy"
                         : line.find(direct) != std::string::npos ? "direct"
                                                                  : line);
    EXPECT_EQ(routes, (std::vector<std::string>{"proxy", "proxy", "proxy", "proxy", "direct", "direct",
                                                "direct", "direct"}));
    EXPECT_FALSE(client.IsProxyEnabled());

    // The next request goes straight to the server at once.
    Server game;
    game.AddScript(BatchCodec::Reply("getranking;0;a\n"));
    ASSERT_TRUE(game.Start());
    client.SetServer("127.0.0.1", game.GetPort(), "/qv47/server");
    log.Clear();
    auto next = RankingRequest();
    client.Send(next.get(), nullptr, nullptr);
    // Waits for 2 because the first request's event is still in application.delivered; a count of
    // 1 would be met before the new answer arrives.
    ASSERT_TRUE(Pump(client, 2));
    EXPECT_EQ(next->GetStatus(), NetworkRequest::StatusOk);
    EXPECT_EQ(next->GetCommand(0).GetColumnText(0), u"a");
    const std::vector<std::string> lines = LogStartingWith("NewTransfer, ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_NE(lines[0].find(direct), std::string::npos);
    ASSERT_EQ(game.GetRequests().size(), 1u);
    // The compared prefix is 25 characters long and leaves the minor HTTP version open. It names
    // only the path, where a request through a proxy would carry the full URL.
    EXPECT_EQ(game.GetRequests()[0].compare(0, 25, "POST /qv47/server HTTP/1."), 0);
}

TEST_F(NetworkClientTest, AnyAnswerIsDecodedOnceWithoutRetries)
{
    struct Case
    {
        const char* name;
        std::string status;
        std::string body;
        // 0 stands for a decoded body, 3 for one that could not be decoded. The HTTP status plays
        // no part: the 500 answer with a protocol body ends with 0, and the 404 answer fails
        // because its HTML has too few columns.
        int expected;
        const char* line;
    } cases[] = {
        {"answer", "200 OK", "getranking;0;a\n", 0, "Got response: getranking;0;a"},
        {"server error status with a protocol body", "500 Internal Server Error", "getranking;0;a\n", 0,
         nullptr},
        {"not UTF-8", "200 OK", "getranking;0;\xff\xfe\n", 3, "Could not decode response as UTF-16"},
        {"not the protocol", "404 Not Found", "<html>gone</html>", 3,
         "Not enough columns in server response"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log.Clear();
        application.delivered.clear();
        Server game;
        game.AddScript(BatchCodec::Reply(c.body, c.status));
        ASSERT_TRUE(game.Start());
        NetworkClient client;
        client.SetServer("127.0.0.1", game.GetPort(), "/qv47/server");
        auto request = RankingRequest();
        client.Send(request.get(), nullptr, nullptr);
        ASSERT_TRUE(Pump(client, 1));
        EXPECT_EQ(request->GetStatus(), c.expected);
        // One connection shows that even an undecodable body is taken as the final answer, unlike
        // a failed transfer, which is tried again.
        EXPECT_EQ(game.GetConnectionCount(), 1);
        if (c.line)
        {
            EXPECT_EQ(CountLog(c.line), 1);
        }
    }
}

TEST_F(NetworkClientTest, SendFromInsideTheHandlerStartsCleanly)
{
    Server game;
    game.AddScript(BatchCodec::Reply("getranking;0;first\n"));
    game.AddScript(BatchCodec::Reply("getranking;0;second\n"));
    ASSERT_TRUE(game.Start());
    NetworkClient client;
    client.SetServer("127.0.0.1", game.GetPort(), "/qv47/server");
    auto first = RankingRequest();
    auto second = RankingRequest();
    // The handler runs from within client.Update, so this Send enters the client again while it is
    // still delivering the first event.
    application.onDelivered = [&](const Delivered& d)
    {
        if (d.request == first.get())
            client.Send(second.get(), nullptr, nullptr);
    };
    client.Send(first.get(), nullptr, nullptr);
    ASSERT_TRUE(Pump(client, 2));
    ASSERT_EQ(application.delivered.size(), 2u);
    EXPECT_EQ(application.delivered[0].request, first.get());
    EXPECT_EQ(application.delivered[1].request, second.get());
    EXPECT_EQ(first->GetCommand(0).GetColumnText(0), u"first");
    EXPECT_EQ(second->GetCommand(0).GetColumnText(0), u"second");
    EXPECT_EQ(second->GetStatus(), 0);
    // The first request has to be finished before its handler runs, or the nested Send would treat
    // it as pending and cancel it.
    EXPECT_EQ(CountLog("Cancel"), 0);
}

TEST_F(NetworkClientTest, NewSendReplacesThePendingRequestWhichIsNeverDelivered)
{
    Server game;
    // Connections are served in turn: the first one holds the server briefly.
    game.AddScript({Server::Step::ReadRequest(), Server::Step::Pause(300),
                    Server::Step::Send("getranking;0;first\n"), Server::Step::Close()});
    game.AddScript(BatchCodec::Reply("getranking;0;second\n"));
    ASSERT_TRUE(game.Start());
    NetworkClient client;
    client.SetServer("127.0.0.1", game.GetPort(), "/qv47/server");
    auto first = RankingRequest();
    auto second = RankingRequest();
    client.Send(first.get(), nullptr, nullptr);
    // Goes on once the server has read the first request, so the second Send meets a transfer that
    // is really under way, held open by the 300 ms pause.
    ASSERT_TRUE(HttpTest::WaitUntil(
        [&]
        {
            client.Update();
            return game.GetRequests().size() == 1;
        }));
    // A changed server waits until nothing is under way.
    client.SetServer("127.0.0.1", 1, "/elsewhere");
    // The second request still reaches the game server and not port 1, because the first was
    // pending when SetServer was called; the answer "second" below shows it.
    client.Send(second.get(), nullptr, nullptr);
    EXPECT_EQ(CountLog("Cancel"), 1);
    ASSERT_TRUE(Pump(client, 1));
    // Extra updates give a late event for the replaced request the chance to show up before the
    // count is checked.
    for (int i = 0; i < 20; ++i)
        client.Update();
    ASSERT_EQ(application.delivered.size(), 1u);
    EXPECT_EQ(application.delivered[0].request, second.get());
    EXPECT_EQ(second->GetCommand(0).GetColumnText(0), u"second");
    EXPECT_EQ(first->GetCommand(0).GetColumnQuantity(), 0);
}

TEST_F(NetworkClientTest, TransferLineShowsTheBodyWithTheLoginDigestsMasked)
{
    NetworkClient client;
    client.SetServer("game.example", 8000, "/qv47/server");
    NetworkRequest request;
    request.NewCommand("authorize");
    request.AddParameterString("password", "5f933566e6a228758725650790720349");
    request.AddParameterString("passwordlegacy", "0123456789abcdef");
    // This value stays readable in the expected line, so masking goes by the parameter's name and
    // not by its text.
    request.AddParameterString("nickname", "pass");
    // Cut short before the connection is even tried.
    client.Send(&request, nullptr, nullptr);
    client.Cancel();
    const std::vector<std::string> lines = LogStartingWith("NewTransfer, ");
    ASSERT_EQ(lines.size(), 1u);
    // The last 32 characters of the entry are left out of the comparison; everything before them,
    // line break included, must match.
    EXPECT_EQ(
        lines[0].substr(0, lines[0].size() - 32),
        "NewTransfer, server=game.example, port=8000, path=/qv47/server, proxy=none, proxyport=0, retry=0: "
        "command=authorize&password=***&passwordlegacy=***&nickname=pass\n");
    for (const std::string& line : log.Lines())
    {
        EXPECT_EQ(line.find("5f4dcc3b"), std::string::npos) << line;
        EXPECT_EQ(line.find("0123456789abcdef"), std::string::npos) << line;
    }
}
