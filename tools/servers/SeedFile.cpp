/*
 * Reads the whole seed file into lists and only then touches the platform and the game server, so
 * a bad line leaves both as they were. Each line is split at its tabs; the first field and the
 * number of fields choose the kind of record. The second half compares the lists with what the
 * server already holds, adds what is new together with locked accounts for the players, and hands
 * over the tracks last. A record the server refuses does not stop the rest but makes the result
 * false.
 */
#include "tools/servers/SeedFile.h"

#include "tools/servers/CashPlatform.h"
#include "tools/servers/GameServer.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <set>
#include <vector>

namespace Fm3
{

namespace
{

// Keeps empty fields, so two tabs in a row give an empty one between them. There is at least one
// field, which lets the caller read f[0] unchecked.
std::vector<std::string> Fields(const std::string& line)
{
    std::vector<std::string> fields;
    std::size_t from = 0;
    for (;;)
    {
        const std::size_t tab = line.find('\t', from);
        fields.push_back(line.substr(from, tab == std::string::npos ? std::string::npos : tab - from));
        if (tab == std::string::npos)
            return fields;
        from = tab + 1;
    }
}

bool Number(const std::string& text, int low, int& out)
{
    char* end = nullptr;
    // strtol reports an overflow through errno but does not clear it, so an old value would make a
    // good number fail. On failure out is left untouched.
    errno = 0;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (text.empty() || *end != '\0' || errno != 0 || value < low || value > INT_MAX)
        return false;
    out = static_cast<int>(value);
    return true;
}

} // namespace

bool SeedFile::Load(const std::string& path, GameServer& server, CashPlatform& platform, std::string& error)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        error = "cannot read " + path;
        return false;
    }
    std::vector<GameServer::Tournament> tournaments;
    std::vector<GameServer::Run> runs;
    std::vector<CashPlatform::Opponent> opponents;
    std::string line;
    // Blank lines are counted too, so the number in an error is the line's place in the file.
    for (int number = 1; std::getline(in, line); ++number)
    {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        if (line.empty())
            continue;
        const std::vector<std::string> f = Fields(line);
        bool good = false;
        if (f[0] == "tournament" && f.size() == 6)
        {
            GameServer::Tournament t;
            good = Number(f[1], 0, t.id) && Number(f[2], 0, t.track) && Number(f[3], 0, t.weather) && !f[4].empty();
            t.name = f[4];
            t.title = f[5];
            tournaments.push_back(t);
        }
        else if (f[0] == "run" && f.size() == 8)
        {
            GameServer::Run run;
            run.nickname = f[1];
            // A tournament of -1 stands for a run outside tournaments; the time must be at least
            // 1.
            good = !run.nickname.empty() && Number(f[2], 0, run.place.track) && Number(f[3], 0, run.place.weather) &&
                   Number(f[4], -1, run.place.tournament) && Number(f[5], 0, run.credit) &&
                   Number(f[6], 1, run.time) && !f[7].empty();
            run.data = f[7];
            runs.push_back(run);
        }
        else if (f[0] == "opponent" && f.size() == 4)
        {
            CashPlatform::Opponent opponent;
            opponent.nick = f[1];
            good = !opponent.nick.empty() && Number(f[2], 1, opponent.bestTime) && !f[3].empty();
            opponent.data = f[3];
            opponents.push_back(opponent);
        }
        if (!good)
        {
            error = path + ":" + std::to_string(number) + ": not a seed record";
            return false;
        }
    }
    // getline ends the loop both at the end of the file and on a read error; only bad() tells a
    // file cut short by an error from a complete one.
    if (in.bad())
    {
        error = "cannot read " + path;
        return false;
    }

    for (const CashPlatform::Opponent& opponent : opponents)
        platform.AddOpponent(opponent);
    platform.KeepOpponents(true);
    // Both lists are taken before anything is added. The seed's records are thus compared with the
    // server's earlier content and not with each other, so several seed runs of one player at one
    // place all go in.
    const std::vector<GameServer::Tournament> held = server.GetTournaments();
    const std::vector<GameServer::Run> kept = server.GetRuns();
    bool stored = true;
    for (const GameServer::Tournament& tournament : tournaments)
    {
        if (std::none_of(held.begin(), held.end(), [&](const auto& t) { return t.id == tournament.id; }))
            stored = server.AddTournament(tournament) && stored;
    }
    // The pilots' accounts are locked: nobody logs in as one of them, nor
    // registers the nickname of one to take the stakes lost to him.
    std::set<std::string> players;
    const auto pilot = [&](const std::string& nickname)
    {
        // Each nickname is handled once, and an account the server already has is left as it is.
        if (!players.insert(nickname).second || server.FindAccount(nickname))
            return;
        GameServer::Account account;
        account.nickname = nickname;
        account.locked = true;
        account.password.clear();
        account.passwordLegacy.clear();
        account.email = nickname + "@example.org";
        stored = server.AddAccount(account) && stored;
    };
    std::set<int> tracks;
    for (const GameServer::Tournament& tournament : tournaments)
        tracks.insert(tournament.track);
    for (const GameServer::Run& run : runs)
    {
        // Done before the check for kept runs, so that the tracks of runs already on the server
        // are still named. A tournament run adds none here, since its tournament's record gave the
        // track above.
        if (run.place.tournament < 0)
            tracks.insert(run.place.track);
        if (std::any_of(kept.begin(), kept.end(),
                        [&](const auto& k) { return k.nickname == run.nickname && k.place == run.place; }))
            continue;
        pilot(run.nickname);
        stored = server.AddRun(run) && stored;
    }
    for (const CashPlatform::Opponent& opponent : opponents)
        pilot(opponent.nick);
    server.SetTracks(std::vector<int>(tracks.begin(), tracks.end()));
    if (!stored)
        error = "the database did not take the seed of " + path;
    return stored;
}

} // namespace Fm3
