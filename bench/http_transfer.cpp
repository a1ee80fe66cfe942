// One answer of 1 MB from a loopback server: fetched through HTTPTransfer,
// polled as a frame loop would, and through libcurl. Wall time and the CPU
// time of the whole process (worker, server and caller threads). The
// connection's worker runs each step as soon as its socket or the caller is
// ready (steps are 200 ms apart at the most).
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "tools/servers/LoopbackHttpServer.h"

#include <benchmark/benchmark.h>
#include <curl/curl.h>

#include <chrono>
#include <string>
#include <thread>

namespace
{

constexpr std::size_t AnswerBytes = 1024 * 1024;
constexpr int Iterations = 5;

// Serves the same answer to every connection for the whole run.
class AnswerServer
{
public:
    AnswerServer() : server(10 * 60 * 1000)
    {
        std::string body(AnswerBytes, ' ');
        for (std::size_t i = 0; i < body.size(); ++i)
            body[i] = static_cast<char>('a' + i % 26);
        server.AddScript(Fm3::LoopbackHttpServer::Answer(Fm3::LoopbackHttpServer::MakeAnswer(body)));
        started = server.Start();
    }

    int GetPort() const { return server.GetPort(); }
    bool started;

private:
    Fm3::LoopbackHttpServer server;
};

AnswerServer& Server()
{
    static AnswerServer server;
    return server;
}

void ThroughHttpTransfer(benchmark::State& state)
{
    if (!Server().started)
    {
        state.SkipWithError("no loopback server");
        return;
    }
    Fm3::HTTPConnection::startup(false);
    std::int64_t updates = 0;
    for (auto _ : state)
    {
        auto* transfer = new Fm3::HTTPTransfer("127.0.0.1", Server().GetPort(), "/answer", "", "", 0);
        for (++updates; !transfer->Update(); ++updates)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        if (transfer->GetDataSize() != static_cast<int>(AnswerBytes))
            state.SkipWithError("incomplete answer");
        delete transfer;
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(AnswerBytes));
    state.counters["updates"] = benchmark::Counter(static_cast<double>(updates), benchmark::Counter::kAvgIterations);
    Fm3::ReleaseSharedHttpConnection();
    Fm3::HTTPConnection::shutdown();
}
BENCHMARK(ThroughHttpTransfer)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(Iterations)
    ->UseRealTime()
    ->MeasureProcessCPUTime();

std::size_t Collect(char* data, std::size_t size, std::size_t count, void* target)
{
    static_cast<std::string*>(target)->append(data, size * count);
    return size * count;
}

void ThroughLibcurl(benchmark::State& state)
{
    if (!Server().started)
    {
        state.SkipWithError("no loopback server");
        return;
    }
    curl_global_init(CURL_GLOBAL_DEFAULT);
    const std::string url = "http://127.0.0.1:" + std::to_string(Server().GetPort()) + "/answer";
    for (auto _ : state)
    {
        CURL* curl = curl_easy_init();
        std::string answer;
        curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
        curl_easy_setopt(curl, CURLOPT_HTTP_VERSION, CURL_HTTP_VERSION_1_0);
        curl_easy_setopt(curl, CURLOPT_PROXY, "");
        curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
        curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
        if (curl_easy_perform(curl) != CURLE_OK || answer.size() != AnswerBytes)
            state.SkipWithError("transfer failed");
        curl_easy_cleanup(curl);
    }
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(AnswerBytes));
    curl_global_cleanup();
}
BENCHMARK(ThroughLibcurl)->Unit(benchmark::kMillisecond)->Iterations(Iterations)->UseRealTime()->MeasureProcessCPUTime();

} // namespace
