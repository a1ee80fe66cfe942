#include "tools/servers/CashPlatform.h"

#include "tools/servers/ServerDatabase.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace Fm3
{

namespace
{

using Pairs = CashPlatform::Pairs;

int DecimalOf(const std::string& text)
{
    return std::atoi(text.c_str());
}

std::string AnswerLine(const Pairs& pairs)
{
    return MuxRequestCodec::EncodeLine(pairs);
}

} // namespace

void CashPlatform::AddAccount(const Account& account)
{
    std::lock_guard<std::mutex> guard(lock);
    accounts[account.nick] = account;
}

void CashPlatform::SetAccountSource(std::function<bool(const std::string&, Account&)> source)
{
    std::lock_guard<std::mutex> guard(lock);
    accountSource = std::move(source);
}

void CashPlatform::AddOpponent(const Opponent& waiting)
{
    std::lock_guard<std::mutex> guard(lock);
    opponents.push_back(waiting);
}

void CashPlatform::KeepOpponents(bool keep)
{
    std::lock_guard<std::mutex> guard(lock);
    keepOpponents = keep;
}

bool CashPlatform::UseDatabase(ServerDatabase* db, std::string& error)
{
    std::vector<Account> storedAccounts;
    std::vector<Race> storedRaces;
    if (!db->LoadCashAccounts(storedAccounts) || !db->LoadCashRaces(storedRaces))
    {
        error = db->GetLastError();
        return false;
    }
    std::lock_guard<std::mutex> guard(lock);
    database = db;
    for (const Account& account : storedAccounts)
    {
        accounts[account.nick] = account;
        for (const Match& match : account.matches)
            games = std::max(games, DecimalOf(match.id) - 1000);
    }
    for (const Race& stored : storedRaces)
    {
        races.push_back(stored);
        games = std::max(games, stored.hash - 1000);
    }
    return true;
}

bool CashPlatform::AddRace(const Race& toValidate)
{
    std::lock_guard<std::mutex> guard(lock);
    races.push_back(toValidate);
    return Stored(!database || database->SaveCashRace(toValidate));
}

bool CashPlatform::Stored(bool written)
{
    if (!written)
        std::fprintf(stderr, "gameserver: %s\n", database->GetLastError().c_str());
    return written;
}

std::string CashPlatform::NotStored()
{
    return Error(1, "Server error: the change could not be stored");
}

void CashPlatform::KeepRecords(bool keep)
{
    std::lock_guard<std::mutex> guard(lock);
    keepRecords = keep;
}

void CashPlatform::SetLegacyEditions(std::vector<std::string> editions)
{
    std::lock_guard<std::mutex> guard(lock);
    legacyEditions = std::move(editions);
}

void CashPlatform::ScriptError(const std::string& command, int code, const std::string& message,
                               const std::string& url)
{
    ScriptLine(command, Error(code, message, url));
}

void CashPlatform::ScriptLine(const std::string& command, const std::string& line)
{
    std::lock_guard<std::mutex> guard(lock);
    scripted[command].push_back(line);
}

void CashPlatform::ScriptReset()
{
    std::lock_guard<std::mutex> guard(lock);
    resetNext = true;
}

void CashPlatform::ScriptDrop()
{
    std::lock_guard<std::mutex> guard(lock);
    dropNext = true;
}

void CashPlatform::SetPushSink(std::function<void(const std::string&)> newSink)
{
    std::lock_guard<std::mutex> guard(lock);
    sink = std::move(newSink);
}

void CashPlatform::Push(const std::string& packet)
{
    std::function<void(const std::string&)> to;
    {
        std::lock_guard<std::mutex> guard(lock);
        to = sink;
    }
    if (to)
        to(packet);
}

bool CashPlatform::PushUpdate(const std::string& player)
{
    const std::string packet = MakeUpdate(player);
    if (packet.empty())
        return false;
    Push(packet);
    return true;
}

std::string CashPlatform::MakeUpdate(const std::string& player)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = accounts.find(player);
    return found == accounts.end() ? std::string() : UpdateLocked(found->second);
}

std::string CashPlatform::UpdateLocked(const Account& account) const
{
    Pairs pairs = {{"command", "update"},
                   {"balance", account.balance},
                   {"ante0", account.antes[0]},
                   {"ante1", account.antes[1]},
                   {"ante2", account.antes[2]},
                   {"toptime", std::to_string(account.topTime)},
                   {"toptimefast", std::to_string(account.topTimeFast)},
                   {"toptimeslow", std::to_string(account.topTimeSlow)}};
    // The newest matches only (they come first), as many as fit one packet.
    std::size_t size = MuxRequestCodec::Push(pairs).size();
    for (std::size_t i = 0; i < account.matches.size(); ++i)
    {
        const Match& match = account.matches[i];
        const std::string n = std::to_string(i);
        const Pairs fields = {{"matchid", match.id},
                              {"state", match.state},
                              {"ma", match.ante},
                              {"date", match.date},
                              {"mp", match.profit},
                              {"ms", match.ownStatus},
                              {"os", match.opponentStatus},
                              {"on", match.opponentNick},
                              {"mtt", std::to_string(match.ownFirstTime)},
                              {"ott", std::to_string(match.opponentFirstTime)},
                              {"mt", std::to_string(match.ownTime)},
                              {"ot", std::to_string(match.opponentTime)},
                              {"mc", std::to_string(match.ownCrashes)},
                              {"oc", std::to_string(match.opponentCrashes)}};
        Pairs numbered;
        for (const auto& [key, value] : fields)
            numbered.emplace_back(key + n, value);
        size += 1 + MuxRequestCodec::EncodeLine(numbered).size();
        if (size > MaxPacketSize)
            break;
        pairs.insert(pairs.end(), numbered.begin(), numbered.end());
    }
    return MuxRequestCodec::Push(pairs);
}

std::string CashPlatform::MakeGameAvailable(int acquireId, int code, const std::string& message)
{
    Pairs pairs = {{"command", "gameavailable"}, {"errorcode", std::to_string(code)}};
    if (code != 0)
        pairs.emplace_back("errormessage", message);
    pairs.emplace_back("acquireid", std::to_string(acquireId));
    if (code == 0)
        pairs.emplace_back("message", message);
    return MuxRequestCodec::Push(pairs);
}

std::string CashPlatform::Error(int code, const std::string& message, const std::string& url)
{
    Pairs pairs = {{"errorcode", std::to_string(code)}, {"errormessage", message}};
    if (!url.empty())
        pairs.emplace_back("errorurl", url);
    return AnswerLine(pairs);
}

std::vector<std::string> CashPlatform::Handle(const std::string& payload, bool& drop)
{
    std::lock_guard<std::mutex> guard(lock);
    drop = false;
    const std::vector<std::string> lines = MuxRequestCodec::SplitBatch(payload);
    // The keep-alive holds no request and gets no answer.
    if (lines.empty())
        return {};
    if (resetNext)
    {
        resetNext = false;
        return {MuxRequestCodec::Reset()};
    }
    std::vector<std::string> answers;
    std::vector<std::string> pushes;
    for (const std::string& line : lines)
    {
        Pairs request;
        if (!MuxRequestCodec::DecodeLine(line, request))
        {
            answers.push_back(Error(1, "request does not decode"));
            continue;
        }
        if (keepRecords)
            record.push_back(request);
        answers.push_back(Answer(request, pushes));
    }
    drop = dropNext;
    dropNext = false;
    std::vector<std::string> packets = {MuxRequestCodec::Answer(answers)};
    packets.insert(packets.end(), pushes.begin(), pushes.end());
    return packets;
}

std::string CashPlatform::Answer(const Pairs& request, std::vector<std::string>& pushes)
{
    const std::string command = request.empty() || request[0].first != "command" ? "" : request[0].second;
    auto found = scripted.find(command);
    if (found != scripted.end() && !found->second.empty())
    {
        std::string line = found->second.front();
        found->second.pop_front();
        return line;
    }
    return Command(command, request, pushes);
}

std::string CashPlatform::Command(const std::string& command, const Pairs& request,
                                  std::vector<std::string>& pushes)
{
    auto value = [&](const std::string& name) { return MuxRequestCodec::Value(request, name); };
    const auto account = accounts.find(nick);
    const bool loggedIn = account != accounts.end();

    if (command == "login")
    {
        auto named = accounts.find(value("nick"));
        Account found;
        if (named == accounts.end() && accountSource && accountSource(value("nick"), found))
        {
            found.nick = value("nick");
            if (!Stored(!database || database->SaveCashAccount(found)))
                return NotStored();
            named = accounts.emplace(found.nick, found).first;
        }
        const bool legacy =
            std::find(legacyEditions.begin(), legacyEditions.end(), value("edition")) != legacyEditions.end();
        if (named == accounts.end() ||
            value("password") != (legacy ? named->second.legacyPassword : named->second.password))
            return Error(100, "wrong nickname or password");
        nick = named->first;
        pushes.push_back(UpdateLocked(named->second));
        return AnswerLine(
            {{"errorcode", "0"}, {"motd", named->second.motd}, {"depositurl", named->second.depositUrl}});
    }
    if (command == "logout")
    {
        nick.clear();
        offered = confirmed = false;
        finishedAnswer.clear();
        return AnswerLine({{"errorcode", "0"}});
    }
    if (command == "acquiregame")
    {
        if (!loggedIn)
            return Error(1, "not logged in");
        ante = std::clamp(DecimalOf(value("ante")), 0, 2);
        offered = confirmed = false;
        const int acquireId = DecimalOf(value("acquireid"));
        if (opponents.empty())
            pushes.push_back(MakeGameAvailable(acquireId, 300, "no opponent found"));
        else
        {
            opponent = opponents.front();
            opponents.pop_front();
            if (keepOpponents)
                opponents.push_back(opponent);
            offered = true;
            pushes.push_back(MakeGameAvailable(
                acquireId, 0,
                opponent.message.empty() ? "Race against " + opponent.nick + "?" : opponent.message));
        }
        return AnswerLine(
            {{"errorcode", "0"}, {"alternative", "No opponent at the moment: try the other game mode."}});
    }
    if (command == "confirmgame")
    {
        if (!loggedIn || !offered)
            return Error(1, "no game offered");
        offered = false;
        confirmed = true;
        finishedAnswer.clear();
        gameHash = 1000 + ++games;
        return AnswerLine({{"errorcode", "0"},
                           {"hash", std::to_string(gameHash)},
                           {"maxtime", "240"},
                           {"opponentdata", opponent.data},
                           {"opponentnick", opponent.nick},
                           {"opponentbesttime", std::to_string(opponent.bestTime)}});
    }
    if (command == "finishedrace")
    {
        // A game's result sent again (its answer was lost) is answered as
        // before and counts once.
        if (loggedIn && !confirmed && !finishedAnswer.empty())
            return finishedAnswer;
        if (!loggedIn || !confirmed)
            return Error(1, "no game confirmed");
        Match match;
        match.id = std::to_string(gameHash);
        const bool finished = value("finished") == "1";
        const int time = DecimalOf(value("time"));
        const bool won = finished && (opponent.bestTime <= 0 || time < opponent.bestTime);
        match.state = won ? "won" : "lost";
        match.ante = account->second.antes[ante];
        match.profit = (won ? "" : "-") + match.ante;
        match.ownStatus = finished ? "finished" : "gave up";
        match.opponentNick = opponent.nick;
        match.ownFirstTime = match.ownTime = time;
        match.opponentFirstTime = match.opponentTime = opponent.bestTime;
        match.ownCrashes = DecimalOf(value("crashes"));
        match.data0 = value("data");
        match.data1 = opponent.data;
        // The match and, for a finished run, the race that waits for the
        // cash validation are kept together or not at all; a result that
        // could not be stored may be sent again.
        Account changed = account->second;
        changed.matches.insert(changed.matches.begin(), match);
        const Race toValidate{gameHash, match.data0, time};
        if (!Stored(!database || database->SaveCashGame(changed, finished ? &toValidate : nullptr)))
            return NotStored();
        confirmed = false;
        account->second = changed;
        if (finished)
            races.push_back(toValidate);
        pushes.push_back(UpdateLocked(account->second));
        finishedAnswer = AnswerLine({{"errorcode", "0"}, {"message", won ? "You won." : "You lost."}});
        return finishedAnswer;
    }
    if (command == "getgame")
    {
        if (loggedIn)
        {
            for (const Match& match : account->second.matches)
            {
                if (match.id == value("gameid"))
                    return AnswerLine({{"errorcode", "0"}, {"data0", match.data0}, {"data1", match.data1}});
            }
        }
        return Error(1, "no such game");
    }
    if (command == "vallogin")
    {
        validating = true;
        return AnswerLine({{"errorcode", "0"}});
    }
    if (command == "valgetrace")
    {
        if (!validating)
            return Error(1, "not logged in");
        if (races.empty())
            return Error(1000, "nothing to validate");
        race = races.front();
        races.pop_front();
        racePending = true;
        return AnswerLine({{"errorcode", "0"},
                           {"hash", std::to_string(race.hash)},
                           {"data", race.data},
                           {"besttime", std::to_string(race.bestTime)}});
    }
    if (command == "valsetrace")
    {
        if (!validating || !racePending)
            return Error(1, "no race given out");
        // Judged, the race leaves the stored queue; one given out but never
        // judged waits again after a restart. A verdict that could not be
        // stored may be sent again.
        if (!Stored(!database || database->RemoveCashRace(race.hash)))
            return NotStored();
        racePending = false;
        if (keepRecords)
            verdicts.push_back(Verdict{race.hash, value("isvalid"), value("comment")});
        return AnswerLine({{"errorcode", "0"}});
    }
    return Error(1, "unknown command");
}

std::vector<CashPlatform::Pairs> CashPlatform::GetRecord()
{
    std::lock_guard<std::mutex> guard(lock);
    return record;
}

std::vector<CashPlatform::Verdict> CashPlatform::GetVerdicts()
{
    std::lock_guard<std::mutex> guard(lock);
    return verdicts;
}

bool CashPlatform::GetAccount(const std::string& player, Account& account)
{
    std::lock_guard<std::mutex> guard(lock);
    const auto found = accounts.find(player);
    if (found == accounts.end())
        return false;
    account = found->second;
    return true;
}

} // namespace Fm3
