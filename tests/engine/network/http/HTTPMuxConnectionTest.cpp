/*
 * Tests transfers that borrow their connections from a pool, with loopback servers playing
 * scripted answers. A transfer asks the pool for a connection when it is built, Update is then
 * called until it returns true, and the end of the transfer frees the connection for a later one
 * that takes the same road. The library behind the pool shares its trace file with the plain
 * connection library, and the tests read that file to see what happened inside the workers. Pools
 * are declared before the transfers that use them, so they outlive them.
 */
#include "HttpTestSupport.h"

#include "compat/os/net/SocketErrors.h"
#include "engine/network/http/HTTPMuxConnection.h"
#include "engine/network/http/HTTPMuxConnectionPool.h"
#include "engine/network/http/HTTPMuxTransfer.h"

#include <algorithm>
#include <memory>

using namespace Fm3;
using namespace HttpTest;

namespace
{

using Server = LoopbackHttpServer;
using Step = LoopbackHttpServer::Step;

class HTTPMuxCarrierTest : public HttpFixture
{
protected:
    // The override replaces the fixture's own end, so it has to call that as well, after shutting
    // down the library the fixture does not know of.
    void TearDown() override
    {
        HTTPMuxConnection::shutdown();
        HttpFixture::TearDown();
    }

    // Each poll calls Update, which is what moves the exchange on; waiting without it would not
    // finish the transfer.
    bool Run(HTTPMuxTransfer& transfer, int limitMilliseconds = 5000)
    {
        return WaitUntil([&] { return transfer.Update(); }, limitMilliseconds);
    }

    bool Traced(const std::string& text) const { return CountTrace(text) > 0; }

    // For lines that end in a varying number, such as a count of bytes, where the whole text
    // cannot be named.
    bool TracedPrefix(const std::string& prefix) const
    {
        const std::vector<std::string> texts = TraceTexts();
        return std::any_of(texts.begin(), texts.end(),
                           [&](const std::string& text) { return text.rfind(prefix, 0) == 0; });
    }
};

// Two transfers alive at once cannot share a connection, so the pool grows to 2; once both have
// ended, a third takes the first connection again.
TEST_F(HTTPMuxCarrierTest, ExchangesOfOneFrameTakeTwoConnectionsAndALaterOneReusesTheFirst)
{
    Server server;
    server.AddScript(Server::Answer(Server::MakeAnswer("ok")));
    ASSERT_TRUE(server.Start());
    HTTPMuxConnectionPool pool("127.0.0.1", server.GetPort(), "", 0);

    // Held by pointer so that the transfers can be ended in the middle of the test.
    auto first = std::make_unique<HTTPMuxTransfer>("/mux", "receive&1&0&1&1", pool);
    auto second = std::make_unique<HTTPMuxTransfer>("/mux", "send&1&0&abc", pool);
    ASSERT_NE(first->GetConnection(), nullptr);
    ASSERT_NE(second->GetConnection(), nullptr);
    EXPECT_NE(first->GetConnection(), second->GetConnection());
    EXPECT_EQ(pool.GetQuantity(), 2);

    // The single & calls both updates on every poll; && would leave the second transfer standing
    // until the first is done.
    ASSERT_TRUE(WaitUntil([&] { return first->Update() & second->Update(); }));
    ASSERT_NE(first->GetData(), nullptr);
    EXPECT_STREQ(first->GetData(), "ok");
    EXPECT_STREQ(second->GetData(), "ok");
    // Kept only to compare addresses: the connection stays in the pool when its transfer ends.
    HTTPMuxConnection* const reused = first->GetConnection();
    first.reset();
    second.reset();

    HTTPMuxTransfer third("/mux", "receive&1&0&1&2", pool);
    EXPECT_EQ(third.GetConnection(), reused);
    EXPECT_EQ(pool.GetQuantity(), 2);
    ASSERT_TRUE(Run(third));
    EXPECT_STREQ(third.GetData(), "ok");
    // Two connection objects but three sockets, because each exchange opens a new one.
    EXPECT_EQ(server.GetConnectionCount(), 3);
    const std::vector<std::string> requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 3u);
    // 20 is the length of the request line with its line end.
    EXPECT_EQ(requests[2].substr(0, 20), "POST /mux HTTP/1.0\r\n");
}

// Building a pool starts the library up, so the second pool is told E901 and simply uses what is
// running.
TEST_F(HTTPMuxCarrierTest, SecondPoolLeavesE901InTheSharedTraceAndWorks)
{
    Server server;
    server.AddScript(Server::Answer(Server::MakeAnswer("data")));
    ASSERT_TRUE(server.Start());
    HTTPMuxConnectionPool first("127.0.0.1", server.GetPort(), "", 0);
    HTTPMuxConnectionPool second("127.0.0.1", server.GetPort(), "", 0);

    EXPECT_EQ(CountTrace(">HTTPMuxConnection::startup"), 2);
    EXPECT_EQ(CountTrace("E901: already started up"), 1);
    // The other library's lines written before are kept: each library opens
    // the file once, and the second opening does not empty it.
    EXPECT_EQ(CountTrace(">HTTPConnection::startup"), 1);
    // One opening by the plain connection library and one by the pool's; the second pool adds
    // none.
    EXPECT_EQ(CountTrace("============================== LOGFILE OPENED =============================="), 2);

    HTTPMuxTransfer transfer("/mux", "receive&1&0&1&1", second);
    ASSERT_TRUE(Run(transfer));
    EXPECT_STREQ(transfer.GetData(), "data");
    EXPECT_TRUE(Traced(">#HTTPMuxConnection::createConnection"));
    EXPECT_TRUE(Traced("<HTTPMuxConnection::receiveData"));
}

TEST_F(HTTPMuxCarrierTest, BodyInOneBurstIsCollectedWithoutTheServerClosing)
{
    Server server(20000);
    // The length 8 has to be given because the body holds a NUL: four letters, the bytes 2 and 0,
    // then two letters. The server then stays silent, so its close cannot mark the end of the
    // answer.
    server.AddScript(Server::Script{Step::ReadRequest(), Step::Send(Server::MakeAnswer(std::string("data\x02\x00hi", 8))),
                                    Step::StaySilent()});
    ASSERT_TRUE(server.Start());
    HTTPMuxConnectionPool pool("127.0.0.1", server.GetPort(), "", 0);

    HTTPMuxTransfer transfer("/mux", "receive&1&0&1&1", pool);
    const auto start = std::chrono::steady_clock::now();
    ASSERT_TRUE(Run(transfer, 5000));
    // An exchange that waited for the server to close could not end this soon.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    ASSERT_NE(transfer.GetData(), nullptr);
    EXPECT_EQ(transfer.GetDataSize(), 8);
    // Compared by length, since a string comparison would stop at the NUL after five bytes.
    EXPECT_EQ(std::string(transfer.GetData(), 8), std::string("data\x02\x00hi", 8));
    EXPECT_FALSE(transfer.IsOffline());

    // The receive call's own lines.
    EXPECT_TRUE(Traced("::recv"));
    EXPECT_TRUE(TracedPrefix("bytes recieved "));
    // The would-block line shows that the receive call read on until the socket had nothing left.
    EXPECT_TRUE(Traced("->socket error: " + std::to_string(SocketError::WouldBlock)));
    EXPECT_TRUE(Traced("success"));
}

TEST_F(HTTPMuxCarrierTest, StepsWithNothingReadableKeepChecking)
{
    Server server(20000);
    // The pause leaves time for steps that find nothing to read; they have to go on waiting and
    // not take the silence for an end.
    server.AddScript(Server::Script{Step::ReadRequest(), Step::Pause(700), Step::Send(Server::MakeAnswer("ok")),
                                    Step::Close()});
    ASSERT_TRUE(server.Start());
    HTTPMuxConnectionPool pool("127.0.0.1", server.GetPort(), "", 0);
    HTTPMuxTransfer transfer("/mux", "receive&1&0&1&1", pool);
    ASSERT_TRUE(Run(transfer));
    EXPECT_STREQ(transfer.GetData(), "ok");
    EXPECT_TRUE(Traced("keep checking"));
}

// The pool has to tell connections apart by their road, although server and proxy use the same
// port here.
TEST_F(HTTPMuxCarrierTest, ProxyOnTheServersPortIsReusedAndTheDirectRoadKeptApart)
{
    Server server;
    server.AddScript(Server::Answer(Server::MakeAnswer("ok")));
    ASSERT_TRUE(server.Start());
    // The proxy listens on the server's own port, under another name.
    HTTPMuxConnectionPool pool("127.0.0.1", server.GetPort(), "localhost", server.GetPort());
    pool.SetUseProxy(true);

    HTTPMuxConnection* proxied = nullptr;
    for (int exchange = 0; exchange < 3; ++exchange)
    {
        // Ends with each round, which gives the connection back before the next transfer asks for
        // one.
        HTTPMuxTransfer transfer("/mux", "receive&1&0&1&1", pool);
        ASSERT_NE(transfer.GetConnection(), nullptr);
        if (!proxied)
            proxied = transfer.GetConnection();
        EXPECT_EQ(transfer.GetConnection(), proxied) << "exchange " << exchange;
        ASSERT_TRUE(Run(transfer));
        EXPECT_STREQ(transfer.GetData(), "ok");
    }
    EXPECT_EQ(pool.GetQuantity(), 1);
    // Through a proxy the request line names the full address, while the direct request below
    // names the path only.
    const std::string absolute = "POST http://127.0.0.1:" + std::to_string(server.GetPort()) + "/mux HTTP/1.0\r\n";
    EXPECT_EQ(server.GetRequests()[0].substr(0, absolute.size()), absolute);

    // Without the proxy a direct connection is made, and the proxied one is
    // not taken for it.
    pool.SetUseProxy(false);
    // The proxied connection is free at this point, so a new one shows that it was passed over.
    HTTPMuxTransfer direct("/mux", "receive&1&0&1&2", pool);
    EXPECT_NE(direct.GetConnection(), proxied);
    EXPECT_EQ(pool.GetQuantity(), 2);
    ASSERT_TRUE(Run(direct));
    EXPECT_EQ(server.GetRequests().back().substr(0, 20), "POST /mux HTTP/1.0\r\n");
}

// A transfer ended while its answer is outstanding must not leave that answer to the next user of
// the connection.
TEST_F(HTTPMuxCarrierTest, AnswerOfAGivenUpExchangeIsDroppedAndItsConnectionServesAgain)
{
    Server server(20000);
    server.AddScript(Server::Script{Step::ReadRequest(), Step::Pause(600), Step::Send(Server::MakeAnswer("late")),
                                    Step::Close()});
    // The scripts are played in the order they were added: the first exchange gets "late", the
    // second "fresh".
    server.AddScript(Server::Answer(Server::MakeAnswer("fresh")));
    ASSERT_TRUE(server.Start());
    HTTPMuxConnectionPool pool("127.0.0.1", server.GetPort(), "", 0);

    auto given = std::make_unique<HTTPMuxTransfer>("/mux", "receive&1&0&1&1", pool);
    HTTPMuxConnection* const connection = given->GetConnection();
    // State 5 means that the request is out and the answer awaited, the moment at which the
    // transfer is given up.
    ASSERT_TRUE(WaitUntil([&] {
        given->Update();
        return connection->getState() == 5;
    }));
    given.reset();
    // The late answer arrives while nobody holds the connection.
    ASSERT_TRUE(WaitUntil([&] { return connection->getState() == 6 || connection->getState() == 1; }));

    HTTPMuxTransfer next("/mux", "receive&1&0&1&2", pool);
    EXPECT_EQ(next.GetConnection(), connection);
    ASSERT_TRUE(Run(next));
    ASSERT_NE(next.GetData(), nullptr);
    EXPECT_STREQ(next.GetData(), "fresh");
}

TEST_F(HTTPMuxCarrierTest, WithoutAConnectionTheExchangeIsOverAtOnceAndOffline)
{
    // A host name the library refuses: no connection can be made.
    const std::string longHost(HTTPConnection::HostSize, 'h');
    // The pool itself can be built with such a name; the refusal shows only when a transfer asks
    // for a connection.
    HTTPMuxConnectionPool pool(longHost.c_str(), 80, "", 0);
    HTTPMuxTransfer transfer("/mux", "receive&1&0&1&1", pool);
    EXPECT_EQ(transfer.GetConnection(), nullptr);
    EXPECT_EQ(pool.GetQuantity(), 0);
    EXPECT_TRUE(transfer.Update());
    EXPECT_TRUE(transfer.IsOffline());
    EXPECT_EQ(transfer.GetData(), nullptr);
}

// The inner block ends both transfers first, so no transfer is left holding a connection when the
// pool closes them.
TEST_F(HTTPMuxCarrierTest, CloseAllEndsEveryPooledConnection)
{
    Server server;
    server.AddScript(Server::Answer(Server::MakeAnswer("ok")));
    ASSERT_TRUE(server.Start());
    HTTPMuxConnectionPool pool("127.0.0.1", server.GetPort(), "", 0);
    {
        HTTPMuxTransfer a("/mux", "x", pool);
        HTTPMuxTransfer b("/mux", "y", pool);
        ASSERT_TRUE(WaitUntil([&] { return a.Update() & b.Update(); }));
    }
    ASSERT_EQ(pool.GetQuantity(), 2);
    pool.CloseAll();
    EXPECT_EQ(pool.GetQuantity(), 0);
    // The pool is empty at once, but the workers delete their connections in their own time, hence
    // the wait.
    EXPECT_TRUE(WaitUntil([&] { return CountTrace("########## CONNECTION DESTROYED ##########") == 2; }));
}

} // namespace
