/*
 * Tests whole exchanges as a caller sees them: a transfer is built with server, path, body and
 * proxy, run with Update until it is done, and then asked for status, data and error text.
 * Scripted loopback servers record the requests and send answers whole, in pieces, late or broken
 * off. Two tables of cases cover the request texts and the kinds of answer; the remaining tests
 * cover time limits, connections shared through a proxy and a sink that takes the body as it
 * arrives. Waiting is done by polling, since the work behind Update runs on a worker thread.
 */
#include "HttpTestSupport.h"

#include "engine/network/http/HTTPBodySink.h"

#include <algorithm>

using namespace Fm3;
using namespace HttpTest;

namespace
{

using Server = LoopbackHttpServer;
using Step = LoopbackHttpServer::Step;

class HTTPTransferTest : public HttpFixture
{
};

// ------------------------------------------------------------ latency

TEST_F(HTTPTransferTest, ExchangeRunsAsSoonAsItsSocketIsReady)
{
    // The worker's steps are 200 ms apart at the most, not at the least: ten
    // exchanges in a row, each of four steps, take far less than one step
    // each.
    Server server;
    server.AddScript(Server::Answer(Server::MakeAnswer("batch answer")));
    ASSERT_TRUE(server.Start());
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 10; ++i)
    {
        // Built and deleted in each round, so the time measured covers the whole life of a
        // transfer.
        HTTPTransfer* transfer = new HTTPTransfer("127.0.0.1", server.GetPort(), "/batch", "command=x", "", 0);
        ASSERT_TRUE(RunTransfer(*transfer));
        ASSERT_NE(transfer->GetData(), nullptr);
        EXPECT_STREQ(transfer->GetData(), "batch answer");
        delete transfer;
    }
    // Ten exchanges of four steps at 200 ms each would take 8 seconds if every step waited its
    // full time; 2 seconds leave room for a slow machine but not for that.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2000));
    EXPECT_EQ(server.GetConnectionCount(), 10);
}

// ------------------------------------------------------------ request texts

struct RequestCase
{
    // Becomes part of the test's name, where GoogleTest accepts only letters, digits and
    // underscores.
    const char* name;
    bool throughProxy;
    // The game server's host and port; null and 0 mean the loopback server
    // that plays the game server.
    const char* serverHost;
    // Read only when serverHost is set.
    int serverPort;
    // An empty body makes the expected request a GET, any other a POST.
    std::string body;
    // The request line's target and the Host line's value; "<host>" and
    // "<port>" stand for the loopback game server's.
    const char* target;
    const char* hostLine;
};

// GoogleTest finds this function by argument lookup and prints the case's name; otherwise it would
// print the bytes of the structure.
void PrintTo(const RequestCase& c, std::ostream* out)
{
    *out << c.name;
}

std::string Fill(std::string text, const std::string& host, int port)
{
    // Both placeholders are six characters long, which is the 6 in the two replacements.
    for (std::size_t at; (at = text.find("<host>")) != std::string::npos;)
        text.replace(at, 6, host);
    for (std::size_t at; (at = text.find("<port>")) != std::string::npos;)
        text.replace(at, 6, std::to_string(port));
    return text;
}

class RequestTextTest : public HttpFixture, public ::testing::WithParamInterface<RequestCase>
{
};

// Builds the expected request byte by byte and compares it with what the server recorded, with and
// without a proxy.
TEST_P(RequestTextTest, ServerSeesTheExactRequest)
{
    const RequestCase& c = GetParam();
    // Both servers run in every case and answer differently, so the text received and the
    // connection counts show which road was taken.
    Server game;
    game.AddScript(Server::Answer(Server::MakeAnswer("from game")));
    ASSERT_TRUE(game.Start());
    Server proxy;
    proxy.AddScript(Server::Answer(Server::MakeAnswer("from proxy")));
    ASSERT_TRUE(proxy.Start());

    // A case with a host of its own goes through the proxy, so that name never has to be resolved
    // here.
    const std::string host = c.serverHost ? c.serverHost : "127.0.0.1";
    const int port = c.serverHost ? c.serverPort : game.GetPort();
    HTTPTransfer* transfer = new HTTPTransfer(host.c_str(), port, "/qv47/server", c.body.c_str(),
                                              c.throughProxy ? "127.0.0.1" : "", c.throughProxy ? proxy.GetPort() : 0);
    ASSERT_TRUE(RunTransfer(*transfer));
    ASSERT_NE(transfer->GetData(), nullptr);
    EXPECT_STREQ(transfer->GetData(), c.throughProxy ? "from proxy" : "from game");
    EXPECT_EQ(transfer->GetStatus(), 200);
    delete transfer;

    Server& seen = c.throughProxy ? proxy : game;
    // The server not meant to be used must not even have been connected to.
    EXPECT_EQ((c.throughProxy ? game : proxy).GetConnectionCount(), 0);
    const std::vector<std::string> requests = seen.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    const std::string method = c.body.empty() ? "GET " : "POST ";
    // The expected text fixes the order of the header lines too, not only their content.
    std::string expected = method + Fill(c.target, host, port) + " HTTP/1.0\r\nHost: " +
                           Fill(c.hostLine, host, port) + "\r\n";
    if (!c.body.empty())
        expected += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                    std::to_string(c.body.size()) + "\r\n\r\n" + c.body;
    else
        expected += "\r\n";
    // The size is compared first, and the text inside EXPECT_TRUE, so that a failure does not
    // print a body of 100 KB twice.
    EXPECT_EQ(requests[0].size(), expected.size());
    EXPECT_TRUE(requests[0] == expected) << requests[0].substr(0, 300);

    if (c.throughProxy)
        EXPECT_EQ(CountTrace("proxy = 127.0.0.1:" + std::to_string(proxy.GetPort())), 1);
    else
        EXPECT_EQ(CountTrace("no proxy"), 1);
}

// The cases vary one thing at a time: method, proxy, default port and size. Port 80 is left out of
// both the target and the Host line.
INSTANTIATE_TEST_SUITE_P(
    HTTPTransfer, RequestTextTest,
    ::testing::Values(
        RequestCase{"PostDirect", false, nullptr, 0, "a=1&b=x%20y", "/qv47/server", "<host>:<port>"},
        RequestCase{"GetDirect", false, nullptr, 0, "", "/qv47/server", "<host>:<port>"},
        RequestCase{"PostThroughProxy", true, nullptr, 0, "c=2", "http://<host>:<port>/qv47/server", "<host>:<port>"},
        RequestCase{"PortEightyLeftOut", true, "game.example", 80, "", "http://game.example/qv47/server",
                    "game.example"},
        RequestCase{"HundredKilobyteBody", false, nullptr, 0, std::string(100 * 1024, 'q'), "/qv47/server",
                    "<host>:<port>"}),
    [](const ::testing::TestParamInfo<RequestCase>& info) { return std::string(info.param.name); });

// A body larger than the socket buffers goes out as the server takes it,
// also when the server does not read at first.
TEST_F(HTTPTransferTest, BodyLargerThanTheSocketBuffersWaitsForTheServerToRead)
{
    // 16 MiB are meant to exceed what both ends of the connection can buffer while the server does
    // not read.
    const std::string body(16 * 1024 * 1024, 'b');
    Server server;
    // The pause before reading makes the sender meet a full socket; it has to keep its place and
    // go on from there.
    server.AddScript({Step::Pause(500), Step::ReadRequest(), Step::Send(Server::MakeAnswer("taken")), Step::Close()});
    ASSERT_TRUE(server.Start());
    HTTPTransfer transfer("127.0.0.1", server.GetPort(), "/qv47/server", body.c_str(), "", 0);
    ASSERT_TRUE(RunTransfer(transfer, 20000));
    ASSERT_NE(transfer.GetData(), nullptr);
    EXPECT_STREQ(transfer.GetData(), "taken");
    const std::vector<std::string> requests = server.GetRequests();
    ASSERT_EQ(requests.size(), 1u);
    // Has to stop the test here, because the subtraction below would wrap round if the request
    // were shorter than the body.
    ASSERT_GT(requests[0].size(), body.size());
    // Compares the tail of the request in place: a lost or repeated part would shift the pattern
    // of sizes or cut the body short.
    EXPECT_TRUE(requests[0].compare(requests[0].size() - body.size(), body.size(), body) == 0);
    EXPECT_GE(CountTrace("result(sent): -1"), 1); // the socket was full at times
}

// ------------------------------------------------------------------ answers

struct AnswerCase
{
    // Used for the test's name, like the one of the request cases.
    const char* name;
    LoopbackHttpServer::Script script;
    // 0 when the exchange ended without an answer to read a status from.
    int status;
    // Null: no data.
    const char* data;
    // Keeps generated text alive for the whole run, which a plain pointer to it could not do.
    std::string dataText; // used when data is "<text>"
    // What GetDataSize reports. It follows the Content-Length line where there is one and so may
    // differ from the length of the text handed out.
    int dataSize;
    const char* errorPrefix; // null: no error pending
};

void PrintTo(const AnswerCase& c, std::ostream* out)
{
    *out << c.name;
}

// Repeats the alphabet, so that a piece lost, doubled or out of place shows up in a comparison:
// Pattern(28) ends in "zab".
std::string Pattern(std::size_t size)
{
    std::string text(size, ' ');
    for (std::size_t i = 0; i < size; ++i)
        text[i] = static_cast<char>('a' + i % 26);
    return text;
}

// Reads the request, then sends the answer in slices with a pause after each, and closes. An empty
// answer gives no slices at all; the number of pieces must not be 0.
LoopbackHttpServer::Script InPieces(const std::string& answer, std::size_t pieces, int pause)
{
    LoopbackHttpServer::Script script{Step::ReadRequest()};
    // Rounded up so that nothing is left over: 10 bytes in 3 pieces give 4, 4 and 2. It may come
    // to fewer pieces than asked for: 10 bytes in 6 are sent as five slices of 2.
    const std::size_t size = (answer.size() + pieces - 1) / pieces;
    for (std::size_t at = 0; at < answer.size(); at += size)
    {
        script.push_back(Step::Send(answer.substr(at, size)));
        script.push_back(Step::Pause(pause));
    }
    script.push_back(Step::Close());
    return script;
}

class AnswerTest : public HttpFixture, public ::testing::WithParamInterface<AnswerCase>
{
};

// Runs one scripted answer and checks status, size, text and error together, since a broken answer
// has to be consistent in all four.
TEST_P(AnswerTest, TransferHandsOutWhatTheServerSent)
{
    const AnswerCase& c = GetParam();
    Server server;
    server.AddScript(c.script);
    ASSERT_TRUE(server.Start());
    HTTPTransfer transfer("127.0.0.1", server.GetPort(), "/answer", "", "", 0);
    ASSERT_TRUE(RunTransfer(transfer));
    // The server was reached in each of these cases, so even a failed answer does not count as
    // offline.
    EXPECT_FALSE(transfer.IsOffline());
    EXPECT_EQ(transfer.GetStatus(), c.status);
    EXPECT_EQ(transfer.GetDataSize(), c.dataSize);
    if (!c.data)
    {
        EXPECT_EQ(transfer.GetData(), nullptr);
    }
    else
    {
        // The marker "<text>" chooses the generated text; comparing through std::string compares
        // the characters and not the pointers.
        const std::string expected = std::string(c.data) == "<text>" ? c.dataText : std::string(c.data);
        ASSERT_NE(transfer.GetData(), nullptr);
        // One NUL-terminated body, however it arrived.
        EXPECT_EQ(std::strlen(transfer.GetData()), expected.size());
        EXPECT_TRUE(transfer.GetData() == expected);
    }
    // Asked for once and kept, because the checks below need the same text.
    const char* error = transfer.GetErrorText();
    if (c.errorPrefix)
    {
        ASSERT_NE(error, nullptr);
        EXPECT_EQ(std::string(error).rfind(c.errorPrefix, 0), 0u) << error;
    }
    else
    {
        EXPECT_EQ(error, nullptr) << error;
    }
}

// A length of 3 before "hello world" reports size 3 but hands out the 11 characters, a length of
// -5 reports 0, and a missing length reports the bytes that came. The reset case promises 100000
// bytes and sends 5000: the pause lets them arrive, yet neither status nor data is left after the
// error.
INSTANTIATE_TEST_SUITE_P(
    HTTPTransfer, AnswerTest,
    ::testing::Values(
        AnswerCase{"LargeAnswerInPieces", InPieces(Server::MakeAnswer(Pattern(300000)), 7, 40), 200, "<text>",
                   Pattern(300000), 300000, nullptr},
        AnswerCase{"ClosedAtOnce", {Step::ReadRequest(), Step::Close()}, 0, nullptr, "", 0, nullptr},
        AnswerCase{"WithoutContentLength",
                   Server::Answer(Server::MakeAnswer("hello world", "200 OK", false)),
                   200,
                   "hello world",
                   "",
                   11,
                   nullptr},
        AnswerCase{"ContentLengthShorterThanBody",
                   Server::Answer("HTTP/1.0 200 OK\r\nContent-Length: 3\r\n\r\nhello world"), 200, "hello world", "",
                   3, nullptr},
        AnswerCase{"NotFound", Server::Answer(Server::MakeAnswer("missing", "404 Not Found")), 404, "missing", "", 7,
                   nullptr},
        AnswerCase{"NegativeContentLength",
                   Server::Answer("HTTP/1.0 200 OK\r\nContent-Length: -5\r\n\r\nbody"), 200, "body", "", 0, nullptr},
        AnswerCase{"ResetAmidTheAnswer",
                   {Step::ReadRequest(), Step::Send("HTTP/1.0 200 OK\r\nContent-Length: 100000\r\n\r\n" + Pattern(5000)),
                    Step::Pause(1000), Step::Reset()},
                   0,
                   nullptr,
                   "",
                   0,
                   "E404: receiving failed (receive data)"}),
    [](const ::testing::TestParamInfo<AnswerCase>& info) { return std::string(info.param.name); });

// -------------------------------------------------------------- time limits

TEST_F(HTTPTransferTest, ConnectionNeverMadeIsDoneAfterThirtyOneSeconds)
{
    // The limit is measured in ticks, so with the fake ones the test need not wait 31 seconds.
    UseFakeTicks();
    Server unreachable;
    ASSERT_TRUE(unreachable.StartUnreachable());
    HTTPTransfer* transfer = new HTTPTransfer("127.0.0.1", unreachable.GetPort(), "/", "x=1", "", 0);
    // The fake clock stands still between the building of the transfer and this line, so this is
    // its start time.
    const std::int64_t created = fakeMilliseconds.load();
    EXPECT_FALSE(transfer->Update()); // asks for the connection
    // The worker still runs in real time; the clock is moved only once its connect is under way.
    ASSERT_TRUE(WaitUntil([&] { return CountTrace("::connect") == 1; }));

    // One millisecond short of the limit, the transfer has to go on waiting.
    fakeMilliseconds = created + 30999;
    EXPECT_FALSE(transfer->Update());
    EXPECT_EQ(transfer->GetElapsed(), 30999);
    fakeMilliseconds = created + 31000;
    // Done without data, yet not offline: running out of time is kept apart from having no
    // connection.
    EXPECT_TRUE(transfer->Update());
    EXPECT_EQ(transfer->GetData(), nullptr);
    EXPECT_FALSE(transfer->IsOffline());
    delete transfer;
}

// ---------------------------------------------------------- shared connection

TEST_F(HTTPTransferTest, TransfersThroughOneProxyShareTheConnectionAndDirectOnesDoNot)
{
    // The proxy plays the other end itself, so game.example is only a name in the request.
    Server proxy;
    proxy.AddScript(Server::Answer(Server::MakeAnswer("p")));
    ASSERT_TRUE(proxy.Start());
    Server game;
    game.AddScript(Server::Answer(Server::MakeAnswer("g")));
    ASSERT_TRUE(game.Start());

    for (int i = 0; i < 2; ++i)
    {
        HTTPTransfer transfer("game.example", 8080, "/qv47/server", "", "127.0.0.1", proxy.GetPort());
        ASSERT_TRUE(RunTransfer(transfer));
        ASSERT_NE(transfer.GetData(), nullptr);
        EXPECT_STREQ(transfer.GetData(), "p");
    }
    // One connection object served both transfers, while the proxy counted two sockets: the object
    // is shared, not the socket.
    EXPECT_EQ(CountTrace("########## CONNECTION CREATED ##########"), 1);
    EXPECT_EQ(proxy.GetConnectionCount(), 2);

    for (int i = 0; i < 2; ++i)
    {
        HTTPTransfer transfer("127.0.0.1", game.GetPort(), "/qv47/server", "", "", 0);
        ASSERT_TRUE(RunTransfer(transfer));
        ASSERT_NE(transfer.GetData(), nullptr);
        EXPECT_STREQ(transfer.GetData(), "g");
    }
    // The one made for the proxy plus one for each direct transfer: 1 + 2.
    EXPECT_EQ(CountTrace("########## CONNECTION CREATED ##########"), 3);
    // Only the two direct ones are destroyed; the shared one stays for later transfers. The wait
    // is needed because the workers end on their own.
    EXPECT_TRUE(WaitUntil([&] { return CountTrace("########## CONNECTION DESTROYED ##########") == 2; }));
}

// A transfer deleted while its answer was outstanding leaves that answer on
// the shared connection; the next transfer gets its own.
TEST_F(HTTPTransferTest, AnswerOfADeletedTransferIsNotHandedToTheNextOne)
{
    Server proxy;
    // The pause keeps the first answer back until its transfer has been deleted and the second one
    // has been built.
    proxy.AddScript({Step::ReadRequest(), Step::Pause(1500), Step::Send(Server::MakeAnswer("first")), Step::Close()});
    proxy.AddScript(Server::Answer(Server::MakeAnswer("second")));
    ASSERT_TRUE(proxy.Start());

    HTTPTransfer* first = new HTTPTransfer("game.example", 80, "/one", "", "127.0.0.1", proxy.GetPort());
    // Update is called only until the request has arrived at the proxy, so the transfer is deleted
    // between request and answer.
    ASSERT_TRUE(WaitUntil([&] {
        first->Update();
        return proxy.GetRequests().size() == 1;
    }));
    delete first;

    HTTPTransfer second("game.example", 80, "/two", "", "127.0.0.1", proxy.GetPort());
    // The second transfer has to sit out the rest of the first answer before its own request goes
    // out on the shared connection.
    ASSERT_TRUE(RunTransfer(second));
    ASSERT_NE(second.GetData(), nullptr);
    EXPECT_STREQ(second.GetData(), "second");
    const std::vector<std::string> requests = proxy.GetRequests();
    ASSERT_EQ(requests.size(), 2u);
    // Checked by its beginning: the second request is the one for /two and no repeat of the first.
    EXPECT_EQ(requests[1].rfind("GET http://game.example/two ", 0), 0u);
}

// Before the answer is complete the transfer reads its header from copies of
// what has arrived, taken each time a chunk of the receive call fills.
TEST_F(HTTPTransferTest, ReceivedBytesGrowByWholeChunksOnceTheHeaderIsRead)
{
    const std::string answer = Server::MakeAnswer(Pattern(400000));
    // The answer without its 400000 body bytes; what remains is the length of the header.
    const int header = static_cast<int>(answer.size()) - 400000;
    Server server;
    // Twenty slices 30 ms apart stretch the answer to more than half a second, so the polls meet
    // it half received.
    server.AddScript(InPieces(answer, 20, 30));
    ASSERT_TRUE(server.Start());
    HTTPTransfer transfer("127.0.0.1", server.GetPort(), "/big", "", "", 0);
    std::vector<int> seen;
    ASSERT_TRUE(WaitUntil([&] {
        const bool done = transfer.Update();
        // Values are collected only while the transfer is running; the final count is checked at
        // the end.
        if (!done && transfer.GetReceivedBytes() > 0)
            seen.push_back(transfer.GetReceivedBytes());
        return done;
    }));
    // Whole chunks, less the header once it is read, until the answer is
    // taken and the body's length is known.
    bool headerReadEarly = false;
    for (int value : seen)
    {
        const bool wholeChunks = value % HTTPConnection::ChunkSize == 0;
        // Once the header is read it is taken off the count. With chunk size C and header length
        // H, the third chunk then shows as 3C - H, so adding H gives a multiple of C again.
        const bool lessHeader = (value + header) % HTTPConnection::ChunkSize == 0;
        EXPECT_TRUE(wholeChunks || lessHeader || value == 400000) << value;
        // At least one such value has to be seen before the end, or the header would have been
        // read only from the finished answer.
        headerReadEarly = headerReadEarly || (lessHeader && value < 400000);
    }
    EXPECT_TRUE(headerReadEarly);
    EXPECT_EQ(transfer.GetStatus(), 200);
    EXPECT_EQ(transfer.GetReceivedBytes(), 400000);
    EXPECT_EQ(transfer.GetDataSize(), 400000);
}

// ------------------------------------------------------------ body sink

// Keeps what it is handed, counting the answers begun; fails its writes
// once it holds failAfter bytes.
class KeepingSink : public HTTPBodySink
{
public:
    // Starts each answer with empty bytes, so what is kept at the end belongs to the last one
    // begun.
    bool beginBody() override
    {
        ++begun;
        bytes.clear();
        return true;
    }
    bool writeBody(const char* data, int length) override
    {
        // Checked before anything is appended: a refused write leaves the bytes kept so far
        // untouched.
        if (bytes.size() + static_cast<std::size_t>(length) > failAfter)
            return false;
        bytes.append(data, static_cast<std::size_t>(length));
        return true;
    }

    std::string bytes;
    int begun = 0;
    // The default is the largest possible size, which no sum here exceeds, so writes do not fail
    // unless a test sets it.
    std::size_t failAfter = std::string::npos;
};

// The body goes to the sink as it arrives, whole and in order however it
// is cut (the header too may come in pieces); the transfer keeps the header
// and the body's first bytes only, and counts the body the sink took.
TEST_F(HTTPTransferTest, ABodySinkTakesTheBodyAndTheTransferKeepsItsFirstBytes)
{
    struct Case
    {
        const char* name;
        std::size_t size;
        std::size_t pieces;
    };
    // The sizes lie on both sides of the kept prefix and off a chunk boundary. In the last case
    // 400 pieces make slices of about 13 bytes, so the header itself is cut several times.
    const Case cases[] = {
        {"no body", 0, 1},
        {"a body shorter than the kept bytes", 10, 1},
        {"a body of several chunks in pieces", 3 * HTTPConnection::ChunkSize + 17, 9},
        {"the header cut in small pieces", 5000, 400},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const std::string body = Pattern(c.size);
        Server server;
        server.AddScript(InPieces(Server::MakeAnswer(body), c.pieces, 5));
        ASSERT_TRUE(server.Start());
        // Declared outside the block because the transfer holds a pointer to it and must end
        // first; the checks after the block read it too.
        KeepingSink sink;
        {
            HTTPTransfer transfer("127.0.0.1", server.GetPort(), "/packet", "", "", 0);
            transfer.SetBodySink(&sink);
            ASSERT_TRUE(RunTransfer(transfer, 20000));
            EXPECT_EQ(transfer.GetStatus(), 200);
            // Both counts give the full body that went to the sink, although the transfer has kept
            // only its beginning.
            EXPECT_EQ(transfer.GetBodyBytes(), static_cast<int>(c.size));
            EXPECT_EQ(transfer.GetDataSize(), static_cast<int>(c.size));
            // Also holds for the answer without a body, where the data is an empty string and not
            // null.
            ASSERT_NE(transfer.GetData(), nullptr);
            EXPECT_EQ(std::string(transfer.GetData()),
                      body.substr(0, std::min<std::size_t>(c.size, HTTPBodySink::BodyPrefix)));
        }
        // However many slices arrive, the sink is told of one body only.
        EXPECT_EQ(sink.begun, 1);
        EXPECT_TRUE(sink.bytes == body) << sink.bytes.size();
    }

    // The next transfer without a sink holds its answer again.
    Server server;
    server.AddScript(Server::Answer(Server::MakeAnswer("held")));
    ASSERT_TRUE(server.Start());
    HTTPTransfer transfer("127.0.0.1", server.GetPort(), "/text", "", "", 0);
    ASSERT_TRUE(RunTransfer(transfer));
    ASSERT_NE(transfer.GetData(), nullptr);
    EXPECT_STREQ(transfer.GetData(), "held");
}

// The limit still stops the receive at the first byte past it, and a sink
// that cannot take the body ends the exchange without one.
TEST_F(HTTPTransferTest, ABodySinkKeepsTheLimitAndItsFailureEndsTheExchange)
{
    // Four chunks, so both the limit and the failing sink take effect well before the body's end.
    const std::string body = Pattern(4 * HTTPConnection::ChunkSize);
    for (const bool overLimit : {true, false})
    {
        SCOPED_TRACE(overLimit ? "over the limit" : "a failing sink");
        Server server;
        server.AddScript(InPieces(Server::MakeAnswer(body), 8, 5));
        ASSERT_TRUE(server.Start());
        KeepingSink sink;
        // The sink accepts up to one chunk in all and refuses the write that would go beyond it.
        if (!overLimit)
            sink.failAfter = HTTPConnection::ChunkSize;
        {
            HTTPTransfer transfer("127.0.0.1", server.GetPort(), "/packet", "", "", 0);
            transfer.SetBodySink(&sink);
            if (overLimit)
                transfer.SetBodyLimit(HTTPConnection::ChunkSize + 5);
            ASSERT_TRUE(RunTransfer(transfer, 20000));
            // Tells the two endings apart: a failing sink must not be reported as a body over the
            // limit.
            EXPECT_EQ(transfer.IsOverLimit(), overLimit);
            // Neither ending leaves a partial body: the data is null and the count 0, though the
            // sink has already been given bytes.
            EXPECT_EQ(transfer.GetData(), nullptr);
            EXPECT_EQ(transfer.GetBodyBytes(), 0);
        }
        // The limit is one chunk plus 5, and one byte more is what reveals that it is passed,
        // hence plus 6. The failing sink stays at one chunk or less.
        EXPECT_LE(sink.bytes.size(), static_cast<std::size_t>(HTTPConnection::ChunkSize + 6));
        // What did reach the sink has to be an unbroken beginning of the body.
        EXPECT_TRUE(body.compare(0, sink.bytes.size(), sink.bytes) == 0);
    }
}

} // namespace
