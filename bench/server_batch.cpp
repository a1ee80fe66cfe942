// The game-server batch: encoding a batch that carries a whole run as its
// "data" (escaping, UTF-8 and the keyed digest) against the floor of plain
// MD5 over the same bytes, and decoding a long reply against a plain split
// of the same text at its line feeds and semicolons. Then whole round trips
// of a small batch to a loopback server: through the request client, polled
// as a frame loop would (every 1 ms, and every 0.1 ms), against a plain
// HTTP/1.0 client on a blocking socket.
#include "engine/foundation/codec/Md5.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkRequest.h"
#include "tools/servers/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>

#include <arpa/inet.h>
#include <chrono>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

// The first group of benchmarks times encoding and decoding in memory, each beside a simpler
// routine over text of like size. The second group sends one small batch to a server inside this
// process, which is started on first use and shared by both round-trip benchmarks. Requests are
// filled by helper functions, so both clients send the same commands. A failed start, a failed
// exchange or a reply that does not decode is reported as an error instead of a time.
constexpr int DataBytes = 256 * 1024;
constexpr int ReplyLines = 1000;

// Base64-like race data with the odd character that needs escaping.
std::u16string MakeRunText()
{
    std::u16string text;
    text.reserve(DataBytes);
    const char16_t alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    // 7 and 64 share no factor, so the index visits all 64 letters before it repeats: i = 1 takes
    // letter 7, 'H', and i = 10 takes letter 6, 'G'. Each multiple of 997, 0 included, gives '='
    // instead, 263 times in the whole text.
    for (int i = 0; i < DataBytes; ++i)
        text += i % 997 == 0 ? u'=' : alphabet[(i * 7) % 64];
    return text;
}

void FillRaceBatch(Fm3::NetworkRequest& request)
{
    request.NewCommand("authorize");
    request.AddParameterString("clientedition", "full");
    request.AddParameterString("password", "0123456789abcdef0123456789abcdef");
    request.AddParameterInt("sessionid", 77);
    request.NewCommand("sendgame");
    request.AddParameterInt("credit", 1);
    request.AddParameter("data", MakeRunText());
    request.AddParameterInt("time", 83000);
    request.NewCommand("getranking");
    request.AddParameterInt("track", 1);
    request.AddParameterInt("weather", 2);
}

void EncodeRaceBatch(benchmark::State& state)
{
    Fm3::NetworkRequest request;
    FillRaceBatch(request);
    // Kept outside the loop because its length is needed afterwards to turn passes into bytes.
    Fm3::String body;
    for (auto _ : state)
    {
        Fm3::NetworkClient::EncodeRequest(&request, body);
        benchmark::DoNotOptimize(body.GetText());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * body.GetLength());
}
BENCHMARK(EncodeRaceBatch)->Unit(benchmark::kMillisecond);

void PlainMd5OfTheSameBytes(benchmark::State& state)
{
    const std::string bytes(DataBytes + 200, 'A');
    unsigned char digest[16];
    for (auto _ : state)
    {
        Fm3::ComputeMd5(digest, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(PlainMd5OfTheSameBytes)->Unit(benchmark::kMillisecond);

// Same buffer size as the plain digest above, so the gap between the two results is the price of
// the keyed form.
void KeyedDigestOfTheSameBytes(benchmark::State& state)
{
    const std::string bytes(DataBytes + 200, 'A');
    unsigned char digest[16];
    for (auto _ : state)
    {
        Fm3::ComputeKeyedMd5(digest, bytes.data(), bytes.size());
        benchmark::DoNotOptimize(digest);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes.size()));
}
BENCHMARK(KeyedDigestOfTheSameBytes)->Unit(benchmark::kMillisecond);

// A thousand commands answered with three columns each, one escaped.
std::u16string MakeReply()
{
    std::u16string reply;
    for (int i = 0; i < ReplyLines; ++i)
        reply +=
            u"getranking;0;1,Anna,2,83.5,4;Ski\\59Club;" + std::u16string(1, char16_t(u'0' + i % 10)) + u"\n";
    return reply;
}

void DecodeLongReply(benchmark::State& state)
{
    const std::u16string reply = MakeReply();
    for (auto _ : state)
    {
        // Decoding writes its result into the request, so each pass needs a fresh one with a
        // command for each reply line. Creating those thousand commands is kept out of the
        // measured time; destroying them at the end of the pass is not.
        state.PauseTiming();
        Fm3::NetworkRequest request;
        for (int i = 0; i < ReplyLines; ++i)
            request.NewCommand("getranking");
        state.ResumeTiming();
        Fm3::NetworkClient::DecodeResponse(&request, reply);
        if (request.GetStatus() != 0)
            state.SkipWithError("reply not decoded");
        benchmark::DoNotOptimize(request.GetCommand(ReplyLines - 1).GetColumnQuantity());
    }
}
BENCHMARK(DecodeLongReply)->Unit(benchmark::kMillisecond);

void PlainSplitOfTheSameReply(benchmark::State& state)
{
    const std::u16string reply = MakeReply();
    for (auto _ : state)
    {
        // Starts with one line holding one empty field, so that the append below always has a
        // string to write to. A line feed opens the next line in the same state, and since the
        // reply ends in one, 1000 reply lines give 1001 entries, the last with a single empty
        // field. Escapes are copied as they stand.
        std::vector<std::vector<std::u16string>> lines(1);
        lines.back().emplace_back();
        for (char16_t c : reply)
        {
            if (c == u'\n')
            {
                lines.emplace_back();
                lines.back().emplace_back();
            }
            else if (c == u';')
                lines.back().emplace_back();
            else
                lines.back().back() += c;
        }
        benchmark::DoNotOptimize(lines.data());
    }
}
BENCHMARK(PlainSplitOfTheSameReply)->Unit(benchmark::kMillisecond);

// ------------------------------------------------------------ round trips

const char* const ReplyText = "authorize;0\ngetranking;0;1,Anna,2,83.5,4;Ski\\59Club;1\n";

// Answers every connection with the same reply for the whole run.
class BatchServer
{
public:
    BatchServer() : server(10 * 60 * 1000)
    {
        server.AddScript(Fm3::LoopbackHttpServer::Answer(Fm3::LoopbackHttpServer::MakeAnswer(ReplyText)));
        started = server.Start();
    }

    int GetPort() const { return server.GetPort(); }
    // Result of the start, read by the round-trip benchmarks before they try to connect.
    bool started;

private:
    Fm3::LoopbackHttpServer server;
};

BatchServer& Server()
{
    // Built on the first call and kept until the process ends, so a run that selects only the
    // codec benchmarks starts no server.
    static BatchServer server;
    return server;
}

void FillSmallBatch(Fm3::NetworkRequest& request)
{
    request.NewCommand("authorize");
    request.AddParameterString("clientedition", "full");
    request.AddParameterInt("sessionid", 77);
    request.NewCommand("getranking");
    request.AddParameterInt("track", 1);
    request.AddParameterInt("weather", 2);
}

void BatchRoundTripThroughTheClient(benchmark::State& state)
{
    if (!Server().started)
    {
        state.SkipWithError("no loopback server");
        return;
    }
    // The argument is in microseconds: 1000 polls every 1 ms, 100 every 0.1 ms.
    const auto poll = std::chrono::microseconds(state.range(0));
    Fm3::HTTPConnection::startup(false);
    std::int64_t updates = 0;
    {
        // The enclosing block destroys the client before the shared connection is released and the
        // connection layer is shut down below. Keep that order.
        Fm3::NetworkClient client;
        client.SetServer("127.0.0.1", Server().GetPort(), "/batch");
        for (auto _ : state)
        {
            // A new request for each pass, since the answer is stored in it. It has to stay alive
            // until the client is no longer busy.
            Fm3::NetworkRequest request;
            FillSmallBatch(request);
            // Sent in one frame and updated in the same frame, then once a
            // frame until the answer is in.
            client.Send(&request, nullptr, nullptr);
            // The first update comes without a sleep, later ones after one poll period each: a
            // client found busy three times gets four updates and three sleeps. An answer that
            // arrives just after an update waits for the next one, so the poll period is part of
            // the measured time.
            for (client.Update(), ++updates; client.IsBusy(); client.Update(), ++updates)
                std::this_thread::sleep_for(poll);
            if (request.GetStatus() != 0)
            {
                state.SkipWithError("batch not answered");
                break;
            }
        }
    }
    state.SetItemsProcessed(state.iterations());
    // Divided by the number of passes, so it shows the updates needed for one round trip.
    state.counters["updates"] = benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kAvgIterations);
    Fm3::ReleaseSharedHttpConnection();
    Fm3::HTTPConnection::shutdown();
}
// Measured in wall time because the thread mostly sleeps, and CPU time would leave out the
// waiting.
BENCHMARK(BatchRoundTripThroughTheClient)
    ->Arg(1000)
    ->Arg(100)
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0)
    ->UseRealTime();

void BatchRoundTripPlainHttpClient(benchmark::State& state)
{
    if (!Server().started)
    {
        state.SkipWithError("no loopback server");
        return;
    }
    // Encoded once, ahead of the loop. The timed part is therefore only socket work and the search
    // of the answer, whereas the client benchmark also fills its request in each pass.
    Fm3::NetworkRequest request;
    FillSmallBatch(request);
    Fm3::String body;
    Fm3::NetworkClient::EncodeRequest(&request, body);
    const std::string text = "POST /batch HTTP/1.0\r\nHost: 127.0.0.1:" + std::to_string(Server().GetPort()) +
                             "\r\nContent-Type: application/x-www-form-urlencoded\r\nContent-Length: " +
                             std::to_string(body.GetLength()) + "\r\n\r\n" + body.GetText();
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(Server().GetPort()));
    char chunk[4096];
    for (auto _ : state)
    {
        const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A send that takes only part of the text counts as a failure, as there is no loop to send
        // the rest. MSG_NOSIGNAL turns a connection closed by the peer into an error return
        // instead of a SIGPIPE that would end the process.
        if (socket < 0 || ::connect(socket, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::send(socket, text.data(), text.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(text.size()))
        {
            state.SkipWithError("request failed");
            break;
        }
        std::string answer;
        // Reads until the server closes the connection, which is what marks the end of the answer
        // here; Content-Length is not looked at. A receive error ends the loop as well and shows
        // up as a missing reply below.
        for (ssize_t got; (got = ::recv(socket, chunk, sizeof chunk, 0)) > 0;)
            answer.append(chunk, static_cast<std::size_t>(got));
        ::close(socket);
        // Searched for, not compared, because the HTTP headers come before the body.
        if (answer.find(ReplyText) == std::string::npos)
        {
            state.SkipWithError("no answer");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BatchRoundTripPlainHttpClient)->Unit(benchmark::kMillisecond)->MinTime(2.0)->UseRealTime();

} // namespace
