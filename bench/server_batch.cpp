// The game-server batch: encoding a batch that carries a whole run as its
// "data" (escaping, UTF-8 and the keyed digest) against the floor of plain
// MD5 over the same bytes, and decoding a long reply against a plain split
// of the same text at its line feeds and semicolons.
#include "engine/foundation/codec/Md5.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkRequest.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{

constexpr int DataBytes = 256 * 1024;
constexpr int ReplyLines = 1000;

// Base64-like race data with the odd character that needs escaping.
std::u16string MakeRunText()
{
    std::u16string text;
    text.reserve(DataBytes);
    const char16_t alphabet[] = u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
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

} // namespace
