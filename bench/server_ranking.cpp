// The game server's ranking: one "getranking" batch answered by a server
// that holds 10k and 100k runs of one place (ten runs a player, every
// player with an account), against its plain peer: one pass over the same
// runs that keeps each player's best time in a hash map of strings and sorts
// the bests.
#include "tools/servers/BatchCodec.h"
#include "tools/servers/GameServer.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

namespace
{

// Both benchmarks draw on the same generated runs, so the server and the hash map rank the same
// times. The server is filled with accounts and runs before timing starts, then a first request
// obtains a session id that the timed requests send back. The map version handles only times and
// does no parsing, signing or reply text.
constexpr int RunsPerPlayer = 10;

std::string Nickname(int player)
{
    return "Player" + std::to_string(player);
}

// The run i's time, spread over 50 s.
int TimeOf(int run)
{
    // Run 1 gets 67919 and run 7 gets 65433. 7919 shares no factor with 50000, so times repeat
    // only after 50000 runs.
    return 60000 + static_cast<int>((static_cast<long long>(run) * 7919) % 50000);
}

std::vector<Fm3::GameServer::Run> MakeRuns(int count)
{
    // The count must be at least RunsPerPlayer, or the modulo below divides by zero. With 10000
    // runs there are 1000 players, and player 3 owns runs 3, 1003 and so on up to 9003.
    const int players = count / RunsPerPlayer;
    std::vector<Fm3::GameServer::Run> runs;
    runs.reserve(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i)
    {
        Fm3::GameServer::Run run;
        run.nickname = Nickname(i % players);
        // 4 and 2 are the track and weather that RankingRequest asks for; change them together.
        run.place = {4, 2, -1};
        run.time = TimeOf(i);
        run.credit = i + 1;
        run.data = "data";
        runs.push_back(run);
    }
    return runs;
}

void RankingRequest(benchmark::State& state)
{
    const int count = static_cast<int>(state.range(0));
    const int players = count / RunsPerPlayer;
    auto server = std::make_unique<Fm3::GameServer>();
    server->KeepRecords(false);
    for (int player = 0; player < players; ++player)
    {
        Fm3::GameServer::Account account;
        account.nickname = Nickname(player);
        account.password = "digest";
        account.country = 1 + player % 5;
        server->AddAccount(account);
    }
    for (const Fm3::GameServer::Run& run : MakeRuns(count))
        server->AddRun(run);
    int timestamp = 0;
    std::string session =
        Fm3::BatchCodec::SignedBody({Fm3::BatchCodec::CommandLine("authorize", {{"sessionid", "0"}})});
    const std::string fresh = server->AnswerBody(session);
    // Takes the text after the last semicolon without the closing line feed: "authorize;0;77\n"
    // has 15 characters and its last semicolon at 11, so 2 characters from 12 on give "77".
    const std::string id = fresh.substr(fresh.rfind(';') + 1, fresh.size() - fresh.rfind(';') - 2);
    std::string reply;
    for (auto _ : state)
    {
        // The timestamp rises with each pass, so the body has to be signed anew and that cost is
        // part of the result.
        const std::string body = Fm3::BatchCodec::SignedBody(
            {Fm3::BatchCodec::CommandLine("authorize", {{"nickname", Nickname(0)},
                                                        {"password", "digest"},
                                                        {"sessionid", id},
                                                        {"timestamp", std::to_string(++timestamp)}}),
             Fm3::BatchCodec::CommandLine("getranking",
                                          {{"track", "4"}, {"weather", "2"}, {"maxquantity", "9"}})});
        reply = server->AnswerBody(body);
        benchmark::DoNotOptimize(reply.data());
    }
    // 24 is the length of the expected start, in which both commands report status 0. Only the
    // last reply is checked.
    if (reply.compare(0, 24, "authorize;0\ngetranking;0") != 0)
        state.SkipWithError(("unexpected reply: " + reply.substr(0, 80)).c_str());
}
BENCHMARK(RankingRequest)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BestPerPlayerInAStringMap(benchmark::State& state)
{
    const std::vector<Fm3::GameServer::Run> runs = MakeRuns(static_cast<int>(state.range(0)));
    for (auto _ : state)
    {
        std::unordered_map<std::string, int> best;
        for (const Fm3::GameServer::Run& run : runs)
        {
            // emplace leaves an existing entry alone, so a later run must lower it by hand. With
            // 10000 runs player 1 starts at 67919 and drops to 62919 at run 5001.
            const auto [at, added] = best.emplace(run.nickname, run.time);
            if (!added && run.time < at->second)
                at->second = run.time;
        }
        std::vector<int> times;
        times.reserve(best.size());
        for (const auto& entry : best)
            times.push_back(entry.second);
        std::sort(times.begin(), times.end());
        benchmark::DoNotOptimize(times.data());
    }
}
BENCHMARK(BestPerPlayerInAStringMap)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace
