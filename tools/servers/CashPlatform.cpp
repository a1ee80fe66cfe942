/*
 * Runs cash games between accounts: login, offering an opponent, confirming, settling the stake,
 * and an operator's validation of finished runs. Handle decodes a batch, passes each line through
 * Answer to Command, and returns one packet of answers followed by the pushes. An account's open
 * game goes from offered to confirmed to finished. Changes are made on a copy of the account,
 * which Commit writes to the database first and only then puts in place of the kept one. Accounts,
 * sessions and queues are shared under one lock, which is let go while the database works.
 */
#include "tools/servers/CashPlatform.h"

#include "tools/servers/AnswerTexts.h"
#include "tools/servers/PasswordHash.h"
#include "tools/servers/RunProof.h"
#include "tools/servers/ServerDatabase.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <optional>

namespace Fm3
{

namespace
{

using Pairs = CashPlatform::Pairs;

// Reads leading digits and gives 0 for a text without any. It serves the stored match ids, which
// Settle writes from an int.
int DecimalOf(const std::string& text)
{
    return std::atoi(text.c_str());
}

// The text as a whole decimal number from low to high, nothing before or
// after it; false otherwise (a number beyond them is not wrapped).
bool Whole(const std::string& text, long long low, long long high, long long& out)
{
    long long value = 0;
    // Parsing stops at the first character that does not fit, so "12x" is caught by the end not
    // being reached. Leading blanks and a '+' are refused as well, and out is left untouched on
    // failure.
    const auto [at, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc() || at != text.data() + text.size() || value < low ||
        value > high)
        return false;
    out = value;
    return true;
}

std::string AnswerLine(const Pairs& pairs)
{
    return MuxRequestCodec::EncodeLine(pairs);
}

// Amounts are texts with two decimals ("12.50", "-1.00"); worked with in
// hundredths. A text that is no amount counts as 0.
long long CentsOf(const std::string& text)
{
    std::size_t at = 0;
    const bool negative = !text.empty() && text[0] == '-';
    if (negative)
        ++at;
    long long units = 0;
    bool digits = false;
    // Taking digits ends once the units reach 10^12, which keeps units * 100 far inside a long
    // long.
    for (; at < text.size() && text[at] >= '0' && text[at] <= '9' && units < 1000000000000LL; ++at, digits = true)
        units = units * 10 + (text[at] - '0');
    long long cents = 0;
    if (at < text.size() && text[at] == '.')
    {
        ++at;
        // Goes through two places even when the text has fewer: "1.5" gives 5, then 50. Further
        // decimals are ignored, so "12.509" counts as 1250.
        for (int place = 0; place < 2; ++place, ++at)
        {
            cents *= 10;
            if (at < text.size() && text[at] >= '0' && text[at] <= '9')
            {
                cents += text[at] - '0';
                digits = true;
            }
        }
    }
    if (!digits)
        return 0;
    // The sign is applied to the whole sum, not to the units: "-1.50" is -(100 + 50) = -150, and
    // "-0.50" keeps its sign although its units are 0.
    const long long total = units * 100 + cents;
    return negative ? -total : total;
}

std::string AmountText(long long cents)
{
    const bool negative = cents < 0;
    // Negated as an unsigned number, since the smallest long long has no positive counterpart. For
    // -150 the magnitude is 150, written as "-1.50".
    const unsigned long long magnitude = negative ? 0ULL - static_cast<unsigned long long>(cents) : cents;
    char text[32];
    std::snprintf(text, sizeof text, "%s%llu.%02llu", negative ? "-" : "", magnitude / 100, magnitude % 100);
    return text;
}

// The day in UTC, "2026-12-18".
std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

// Whether the account's balance covers the stake of the ante index.
bool Covers(const CashPlatform::Account& account, int ante)
{
    // An equal balance is enough: "1.00" covers a stake of "1.00". The index must be within the
    // antes; acquiregame lets only 0 to 2 through.
    return CentsOf(account.antes[ante]) <= CentsOf(account.balance);
}

std::string StakeRefused(const CashPlatform::Account& account, int ante, const std::string& language)
{
    return MuxRequestCodec::EncodeLine(
        {{"errorcode", "202"},
         {"errormessage",
          AnswerTexts::Text(AnswerTexts::Id::StakeRefused, language,
                            {AnswerTexts::Amount(account.balance, language),
                             AnswerTexts::Amount(account.antes[ante], language)})}});
}

} // namespace

namespace
{

// The commands that never write to the database.
bool ReadsOnly(const std::string& command)
{
    // Whatever is not listed counts as storing, so a new command is on the careful side until it
    // is added here. login is left out because it may save an account taken from the account
    // source.
    return command == "logout" || command == "getgame" || command == "vallogin" || command == "valgetrace";
}

} // namespace

// Looks through the whole batch before a line of it runs, because Handle needs the answer when it
// takes the lock. One storing line is enough; a line that does not decode only gets an error
// answer and does not count.
bool CashPlatform::MayStore(const std::vector<std::string>& lines)
{
    for (const std::string& line : lines)
    {
        Pairs request;
        if (MuxRequestCodec::DecodeLine(line, request) &&
            !ReadsOnly(request.empty() || request[0].first != "command" ? "" : request[0].second))
            return true;
    }
    return false;
}

// The account is kept in memory only, replacing one of the same nick; nothing is written to the
// database here. The passwords are turned into their stored form before the lock is taken.
void CashPlatform::AddAccount(const Account& account)
{
    Account kept = account;
    kept.password = PasswordHash::Stored(account.password);
    kept.legacyPassword = PasswordHash::Stored(account.legacyPassword);
    const CashPlatformLocks::Section guard(locks);
    accounts[account.nick] = kept;
}

// Login asks the source for a nick that is not among the accounts yet.
void CashPlatform::SetAccountSource(std::function<bool(const std::string&, Account&)> source)
{
    const CashPlatformLocks::Section guard(locks);
    accountSource = std::move(source);
}

void CashPlatform::AddOpponent(const Opponent& waiting)
{
    const CashPlatformLocks::Section guard(locks);
    opponents.push_back(waiting);
}

// When on, an offered opponent goes back to the end of the queue, so the opponents take turns and
// the queue does not run dry.
void CashPlatform::KeepOpponents(bool keep)
{
    const CashPlatformLocks::Section guard(locks);
    keepOpponents = keep;
}

bool CashPlatform::UseDatabase(ServerDatabase* db, std::string& error)
{
    // Both tables are read into local lists first, so a failed load leaves the platform without
    // the database and its accounts and races as they were.
    std::vector<Account> storedAccounts;
    std::vector<Race> storedRaces;
    if (!db->LoadCashAccounts(storedAccounts) || !db->LoadCashRaces(storedRaces))
    {
        error = db->GetLastError();
        return false;
    }
    const CashPlatformLocks::Section guard(locks);
    database = db;
    for (const Account& account : storedAccounts)
    {
        accounts[account.nick] = account;
        // Game numbers go on above the highest one found: a match id of "1007" raises games to 7,
        // and the next confirmed game gets 1000 + 7 + 1 = 1008. Open games and queued races are
        // looked at too, as their hashes may have no match yet.
        for (const Match& match : account.matches)
            games = std::max(games, DecimalOf(match.id) - 1000);
        games = std::max(games, account.game.hash - 1000);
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
    const CashPlatformLocks::Section guard(locks, true);
    // The race is queued in memory even if saving it fails; the result only tells whether it was
    // stored.
    races.push_back(toValidate);
    return Write([&](ServerDatabase& db) { return db.SaveCashRace(toValidate); });
}

// Without a database it reports success, so callers go on in memory alone. With one, the state is
// let go during the write, so other calls may change it before this returns.
bool CashPlatform::Write(const std::function<bool(ServerDatabase&)>& write)
{
    if (!database)
        return true;
    std::string error;
    const bool written = locks.Outside(
        [&]
        {
            if (write(*database))
                return true;
            // Fetched together with the failed write, before the state is taken up again, so that
            // the message belongs to this write.
            error = database->GetLastError();
            return false;
        });
    if (!written)
        std::fprintf(stderr, "gameserver: %s\n", error.c_str());
    return written;
}

// Stores first and changes memory afterwards, so on false the kept accounts are as before and the
// request can be repeated. The whole account is replaced, so the copy must come from the account
// as kept now, not from an older state.
bool CashPlatform::Commit(const Account& changed, const Race* toValidate, const Account* opponentChanged)
{
    const bool written = Write(
        [&](ServerDatabase& db)
        {
            // A game's account, race and opponent go through one call so that they are stored
            // together; a change to a single account takes the plain save.
            return toValidate || opponentChanged ? db.SaveCashGame(changed, toValidate, opponentChanged)
                                                 : db.SaveCashAccount(changed);
        });
    if (!written)
        return false;
    accounts[changed.nick] = changed;
    if (opponentChanged)
        accounts[opponentChanged->nick] = *opponentChanged;
    return true;
}

std::string CashPlatform::NotStored(const std::string& language)
{
    return Error(1, AnswerTexts::Text(AnswerTexts::Id::NotStored, language));
}

void CashPlatform::KeepRecords(bool keep)
{
    const CashPlatformLocks::Section guard(locks);
    keepRecords = keep;
}

void CashPlatform::SetOperatorSessions(std::function<bool(Session)> operatorSessions)
{
    const CashPlatformLocks::Section guard(locks);
    isOperator = std::move(operatorSessions);
}

void CashPlatform::SetLegacyEditions(std::vector<std::string> editions)
{
    const CashPlatformLocks::Section guard(locks);
    legacyEditions = std::move(editions);
}

void CashPlatform::SetDepositPage(const std::string& url)
{
    const CashPlatformLocks::Section guard(locks);
    depositPage = url;
}

void CashPlatform::ScriptError(const std::string& command, int code, const std::string& message,
                               const std::string& url)
{
    ScriptLine(command, Error(code, message, url));
}

// Lines queue up per command and are used first in, first out, one for each request of that
// command. Command does not run for such a request, so it changes no account.
void CashPlatform::ScriptLine(const std::string& command, const std::string& line)
{
    const CashPlatformLocks::Section guard(locks);
    scripted[command].push_back(line);
}

// The next batch that holds a request is answered with the reset alone, and its lines are not
// carried out.
void CashPlatform::ScriptReset()
{
    const CashPlatformLocks::Section guard(locks);
    resetNext = true;
}

// The next batch is still carried out and answered; only its drop flag is raised. A batch that
// meets a scripted reset leaves this for the one after it.
void CashPlatform::ScriptDrop()
{
    const CashPlatformLocks::Section guard(locks);
    dropNext = true;
}

void CashPlatform::SetPushSink(std::function<void(Session, const std::string&)> newSink)
{
    const CashPlatformLocks::Section guard(locks);
    sink = std::move(newSink);
}

void CashPlatform::Push(Session session, const std::string& packet)
{
    // The sink is copied under the lock and called after it is released, so a slow sink does not
    // hold up the platform, and one that calls back in does not meet a lock held here.
    std::function<void(Session, const std::string&)> to;
    {
        const CashPlatformLocks::Section guard(locks);
        to = sink;
    }
    if (to)
        to(session, packet);
}

bool CashPlatform::PushUpdate(const std::string& player)
{
    std::string packet;
    Session to = 0;
    {
        const CashPlatformLocks::Section guard(locks);
        const auto account = accounts.find(player);
        // The first session with the nick is the right one, since login clears the nick from any
        // other session.
        const auto on = std::find_if(sessions.begin(), sessions.end(),
                                     [&](const auto& entry) { return entry.second.nick == player; });
        if (account == accounts.end() || on == sessions.end())
            return false;
        // Built under the lock but sent after this block, because Push takes the lock itself.
        packet = UpdateLocked(account->second, on->second.language);
        to = on->first;
    }
    Push(to, packet);
    return true;
}

// Also works for a player who is not logged in: the language is then empty, which gives the
// English texts. An unknown player gives an empty packet.
std::string CashPlatform::MakeUpdate(const std::string& player)
{
    const CashPlatformLocks::Section guard(locks);
    const auto found = accounts.find(player);
    const auto on = std::find_if(sessions.begin(), sessions.end(),
                                 [&](const auto& entry) { return entry.second.nick == player; });
    return found == accounts.end() ? std::string()
                                   : UpdateLocked(found->second, on == sessions.end() ? "" : on->second.language);
}

// The caller must hold the lock, since the waiting opponents are read here.
std::string CashPlatform::UpdateLocked(const Account& account, const std::string& language) const
{
    // Amounts and state words as the session's player reads them.
    auto amount = [&](const std::string& text) { return AnswerTexts::Amount(text, language); };
    auto word = [&](const std::string& text) { return AnswerTexts::StateWord(text, language); };
    // The challengers: the fastest and the slowest best time of the players
    // waiting for a game; the account's own times while none waits.
    int fast = account.topTimeFast;
    int slow = account.topTimeSlow;
    bool waiting = false;
    for (const Opponent& opponent : opponents)
    {
        if (opponent.bestTime <= 0)
            continue;
        // The first opponent with a time replaces the account's own values, and later ones widen
        // the range. With 61000, 0 and 58000 waiting, the 0 is passed over and the result is fast
        // 58000, slow 61000.
        fast = waiting ? std::min(fast, opponent.bestTime) : opponent.bestTime;
        slow = waiting ? std::max(slow, opponent.bestTime) : opponent.bestTime;
        waiting = true;
    }
    Pairs pairs = {{"command", "update"},
                   {"balance", amount(account.balance)},
                   {"ante0", amount(account.antes[0])},
                   {"ante1", amount(account.antes[1])},
                   {"ante2", amount(account.antes[2])},
                   {"toptime", std::to_string(account.topTime)},
                   {"toptimefast", std::to_string(fast)},
                   {"toptimeslow", std::to_string(slow)}};
    // The newest matches only (they come first), those the lobby shows and
    // as many as fit one packet.
    std::size_t size = MuxRequestCodec::Push(pairs).size();
    for (std::size_t i = 0; i < account.matches.size() && i < MatchesInUpdate; ++i)
    {
        const Match& match = account.matches[i];
        const std::string n = std::to_string(i);
        const Pairs fields = {{"matchid", match.id},
                              {"state", word(match.state)},
                              {"ma", amount(match.ante)},
                              {"date", match.date},
                              {"mp", amount(match.profit)},
                              {"ms", word(match.ownStatus)},
                              {"os", word(match.opponentStatus)},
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
        // The extra 1 is for the separator between these pairs and those before them.
        size += 1 + MuxRequestCodec::EncodeLine(numbered).size();
        // Stops instead of skipping, so the matches sent are the newest ones, numbered without a
        // gap. The size is checked before the pairs are added, so a match goes in whole or not at
        // all.
        if (size > MaxPacketSize)
            break;
        pairs.insert(pairs.end(), numbered.begin(), numbered.end());
    }
    return MuxRequestCodec::Push(pairs);
}

std::string CashPlatform::MakeGameAvailable(int acquireId, int code, const std::string& message)
{
    // The message goes out as "errormessage" before the id on failure, and as "message" after the
    // id on success.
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

void CashPlatform::ReturnRace(SessionState& session)
{
    // Put at the front, so the race is the next one given out and does not wait behind newer ones.
    // Call this before a session's state is erased or replaced, or a race given out would be
    // missing from the queue until a restart.
    if (session.racePending)
        races.push_front(session.race);
    session.racePending = false;
}

void CashPlatform::NewSession(Session session)
{
    const CashPlatformLocks::Section guard(locks);
    // A session named again (a transport started anew) starts afresh.
    const auto found = sessions.find(session);
    if (found != sessions.end())
        ReturnRace(found->second);
    // The login and the validation right are gone with the old state; the account's open game is
    // not, as it is kept with the account.
    sessions[session] = SessionState{};
}

void CashPlatform::EndSession(Session session)
{
    const CashPlatformLocks::Section guard(locks);
    // A batch of it still at work (its database slow) keeps it until done.
    if (handling.count(session) != 0)
    {
        // Handle still holds a reference to this session's state, so erasing it now would leave
        // that dangling. The mark makes the last batch at work do the erasing.
        endedWhileHandled.insert(session);
        return;
    }
    const auto found = sessions.find(session);
    if (found == sessions.end())
        return;
    ReturnRace(found->second);
    sessions.erase(found);
}

// The result is empty for a keep-alive; otherwise the answers' packet comes first and the pushes
// follow in the order they were made.
std::vector<std::string> CashPlatform::Handle(Session session, const std::string& payload, bool& drop)
{
    drop = false;
    const std::vector<std::string> lines = MuxRequestCodec::SplitBatch(payload);
    const CashPlatformLocks::Section guard(locks, MayStore(lines));
    // While the database works the state is let go: the session's state
    // stays until the batch is done.
    struct Handled
    {
        CashPlatform& platform;
        Session session;
        Handled(CashPlatform& platform, Session session) : platform(platform), session(session)
        {
            // A count and not a flag, because several batches of one session can be at work while
            // the state is let go.
            ++platform.handling[session];
        }
        // The object is declared after the lock's guard, so this runs before the guard is released
        // and may touch the sessions.
        ~Handled()
        {
            if (--platform.handling[session] > 0)
                return;
            platform.handling.erase(session);
            // Nothing to erase means the session did not end meanwhile, and it stays for its next
            // batch.
            if (platform.endedWhileHandled.erase(session) == 0)
                return;
            const auto found = platform.sessions.find(session);
            if (found != platform.sessions.end())
            {
                platform.ReturnRace(found->second);
                platform.sessions.erase(found);
            }
        }
        Handled(const Handled&) = delete;
        Handled& operator=(const Handled&) = delete;
    } handled(*this, session);
    // A session the transports did not announce is taken as new.
    SessionState& state = sessions[session];
    // Asked anew for each batch. Without a function set, every session counts as the operator's.
    state.operatorSession = !isOperator || isOperator(session);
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
            // A bad line still gets an answer in its place, so the answers stay in step with the
            // lines sent.
            answers.push_back(Error(1, "request does not decode"));
            continue;
        }
        if (keepRecords)
            record.push_back(request);
        answers.push_back(Answer(state, request, pushes));
    }
    drop = dropNext;
    dropNext = false;
    std::vector<std::string> packets = {MuxRequestCodec::Answer(answers)};
    packets.insert(packets.end(), pushes.begin(), pushes.end());
    return packets;
}

std::string CashPlatform::Answer(SessionState& session, const Pairs& request, std::vector<std::string>& pushes)
{
    // A request that does not begin with "command" gets an empty name, which Command answers as
    // unknown unless a line was scripted for it.
    const std::string command = request.empty() || request[0].first != "command" ? "" : request[0].second;
    auto found = scripted.find(command);
    if (found != scripted.end() && !found->second.empty())
    {
        std::string line = found->second.front();
        found->second.pop_front();
        return line;
    }
    return Command(session, command, request, pushes);
}

// Runs one request with the lock held and returns its answer line. Packets to be sent after the
// answers are added to pushes.
std::string CashPlatform::Command(SessionState& session, const std::string& command, const Pairs& request,
                                  std::vector<std::string>& pushes)
{
    auto value = [&](const std::string& name) { return MuxRequestCodec::Value(request, name); };
    // The nick is looked up again for each request, so a login or logout earlier in the same batch
    // already counts for the next line.
    const auto account = session.nick.empty() ? accounts.end() : accounts.find(session.nick);
    const bool loggedIn = account != accounts.end();

    if (command == "login")
    {
        auto named = accounts.find(value("nick"));
        Account found;
        if (named == accounts.end() && accountSource && accountSource(value("nick"), found))
        {
            // The nick asked for is set over whatever the source filled in, since the accounts are
            // found by it.
            found.nick = value("nick");
            found.password = PasswordHash::Stored(found.password);
            found.legacyPassword = PasswordHash::Stored(found.legacyPassword);
            // Saved before it joins the accounts: if that fails, the account stays unknown and the
            // next login asks the source again.
            if (!Write([&](ServerDatabase& db) { return db.SaveCashAccount(found); }))
                return NotStored(value("language"));
            named = accounts.emplace(found.nick, found).first;
        }
        const bool legacy =
            std::find(legacyEditions.begin(), legacyEditions.end(), value("edition")) != legacyEditions.end();
        // An unknown nick, a locked account and a wrong password all get the same answer. The
        // order matters, as the first test keeps the others from reading an account that is not
        // there.
        if (named == accounts.end() || named->second.locked ||
            !PasswordHash::Matches(legacy ? named->second.legacyPassword : named->second.password, value("password")))
            return Error(100, AnswerTexts::Text(AnswerTexts::Id::WrongLogin, value("language")));
        // One session per account: the one it was logged in on before is
        // not any more.
        for (auto& [other, state] : sessions)
        {
            if (state.nick == named->first)
                state.nick.clear();
        }
        session.nick = named->first;
        session.language = value("language");
        // Kept because finishedrace checks the race data against the edition the player logged in
        // with.
        session.edition = value("edition");
        pushes.push_back(UpdateLocked(named->second, session.language));
        return AnswerLine(
            {{"errorcode", "0"},
             {"motd", named->second.motd},
             {"depositurl", named->second.depositUrl.empty() ? depositPage : named->second.depositUrl}});
    }
    if (command == "logout")
    {
        // The account's open game stays: it is the account's, not the
        // session's.
        session.nick.clear();
        return AnswerLine({{"errorcode", "0"}});
    }
    if (command == "acquiregame")
    {
        if (!loggedIn)
            return Error(1, "not logged in");
        long long ante = 0;
        if (!Whole(value("ante"), 0, 2, ante))
            return Error(1, "no such stake");
        long long acquireId = 0;
        if (!Whole(value("acquireid"), INT_MIN, INT_MAX, acquireId))
            return Error(1, "no such acquisition");
        // All that follows works on a copy, so each early return before Commit leaves the kept
        // account as it was.
        Account changed = account->second;
        OpenGame& game = changed.game;
        // A confirmed game is not thrown away: the new acquisition gives it
        // up, lost, with its stake.
        std::optional<Account> opponentChanged;
        const bool gaveUp = game.state == OpenGame::State::Confirmed;
        if (gaveUp)
            Settle(changed, false, 0, 0, "", session.language, opponentChanged);
        // Checked after a confirmed game has been given up, with that stake already gone: a
        // balance of "1.50" less a lost "1.00" leaves "0.50", which does not cover another "1.00".
        if (!Covers(changed, static_cast<int>(ante)))
        {
            if (gaveUp)
            {
                // The loss stands although the new stake is refused. The game is cleared, and the
                // loss is stored and shown to the player before the refusal is returned.
                game = OpenGame{};
                if (!Commit(changed, nullptr, opponentChanged ? &*opponentChanged : nullptr))
                    return NotStored(session.language);
                pushes.push_back(UpdateLocked(accounts[changed.nick], session.language));
            }
            return StakeRefused(changed, static_cast<int>(ante), session.language);
        }
        // Taken from the kept account, not from the copy, so that a game given up just now still
        // counts as something to store.
        const OpenGame before = account->second.game;
        game = OpenGame{};
        std::string push;
        // Having no opponent is no error of the request: the answer still has code 0, and the push
        // carries the 300.
        if (opponents.empty())
            push = MakeGameAvailable(static_cast<int>(acquireId), 300,
                                     AnswerTexts::Text(AnswerTexts::Id::NoOpponentFound, session.language));
        else
        {
            const Opponent& offered = opponents.front();
            game.state = OpenGame::State::Offered;
            game.ante = static_cast<int>(ante);
            game.opponentNick = offered.nick;
            game.opponentData = offered.data;
            game.opponentBestTime = offered.bestTime;
            push = MakeGameAvailable(
                static_cast<int>(acquireId), 0,
                offered.message.empty()
                    ? AnswerTexts::Text(AnswerTexts::Id::RaceAgainst, session.language, {offered.nick})
                    : offered.message);
        }
        // An account without an open game before and after has nothing
        // to store.
        const bool unchanged = before.state == OpenGame::State::None && game.state == OpenGame::State::None;
        if (!unchanged && !Commit(changed, nullptr, opponentChanged ? &*opponentChanged : nullptr))
            return NotStored(session.language);
        // Sent before the packet about the new game, so the lost match and the new balance reach
        // the player first.
        if (gaveUp)
            pushes.push_back(UpdateLocked(accounts[changed.nick], session.language));
        if (game.state == OpenGame::State::Offered)
        {
            // The opponent leaves the queue only after the offer is stored; after a failed store
            // the opponent goes on waiting.
            const Opponent taken = opponents.front();
            opponents.pop_front();
            if (keepOpponents)
                opponents.push_back(taken);
        }
        pushes.push_back(push);
        return AnswerLine(
            {{"errorcode", "0"}, {"alternative", AnswerTexts::Text(AnswerTexts::Id::NoOpponentNow, session.language)}});
    }
    if (command == "confirmgame")
    {
        if (!loggedIn || account->second.game.state != OpenGame::State::Offered)
            return Error(1, "no game offered");
        Account changed = account->second;
        OpenGame& game = changed.game;
        // Checked again, because the balance may have changed since the offer: another player's
        // game against this account moves money too.
        if (!Covers(changed, game.ante))
            return StakeRefused(changed, game.ante, session.language);
        game.state = OpenGame::State::Confirmed;
        // The first game gets 1001. No money moves here; the stake is settled with the result.
        game.hash = 1000 + games + 1;
        if (!Commit(changed))
            return NotStored(session.language);
        // Counted only once the game is stored, so a failed store does not use up a number.
        ++games;
        return AnswerLine({{"errorcode", "0"},
                           {"hash", std::to_string(game.hash)},
                           {"maxtime", std::to_string(MaxTimeSeconds)},
                           {"opponentdata", game.opponentData},
                           {"opponentnick", game.opponentNick},
                           {"opponentbesttime", std::to_string(game.opponentBestTime)}});
    }
    if (command == "finishedrace")
    {
        if (!loggedIn)
            return Error(1, "no game confirmed");
        const OpenGame& open = account->second.game;
        // A game's result sent again (its answer was lost) is answered as
        // before and counts once.
        if (open.state == OpenGame::State::Finished)
            return open.answer;
        if (open.state != OpenGame::State::Confirmed)
            return Error(1, "no game confirmed");
        // No run takes no time, less than none or longer than the game
        // allows; a number beyond an int is not wrapped into one.
        long long finishedFlag = 0;
        long long time = 0;
        long long crashes = 0;
        // The flag is read first because it sets the range of the time: a finished run needs 1 up
        // to MaxTimeSeconds * 1000, while a run given up may have 0 or more. "finished=1" with
        // "time=0" is refused.
        if (!Whole(value("finished"), 0, 1, finishedFlag) ||
            !Whole(value("time"), finishedFlag ? 1 : 0, finishedFlag ? MaxTimeSeconds * 1000LL : INT_MAX,
                   time) ||
            !Whole(value("crashes"), 0, INT_MAX, crashes))
            return Error(1, "impossible result");
        // Nor one whose race data are not the player's run of that time in
        // this game, where cash games are raced: the result of a game
        // before, sent again once the next is confirmed, is not taken for it.
        const RunProof::Fault fault = RunProof::Check(value("data"), static_cast<int>(time), session.nick,
                                                      session.edition, CashPlace, open.hash);
        if (fault != RunProof::Fault::Proven)
            return Error(1, AnswerTexts::Text(AnswerTexts::RunRefusal(fault), session.language));
        const bool finished = finishedFlag == 1;
        Account changed = account->second;
        OpenGame& game = changed.game;
        std::optional<Account> opponentChanged;
        // Works on the copy only; the balances and the match count from the Commit below.
        const Match match = Settle(changed, finished, static_cast<int>(time), static_cast<int>(crashes),
                                   value("data"), session.language, opponentChanged);
        // The match, the balances and, for a finished run, the race that
        // waits for the cash validation are kept together or not at all; a
        // result that could not be stored may be sent again.
        const Race toValidate{game.hash, match.data0, static_cast<int>(time)};
        // Only a finished run is handed over for validation; one given up is settled without it.
        if (!Commit(changed, finished ? &toValidate : nullptr, opponentChanged ? &*opponentChanged : nullptr))
            return NotStored(session.language);
        // Queued in memory after the store has worked, so an operator is not given a race whose
        // match was not kept.
        if (finished)
            races.push_back(toValidate);
        const Account& stored = accounts[changed.nick];
        pushes.push_back(UpdateLocked(stored, session.language));
        return stored.game.answer;
    }
    if (command == "getgame")
    {
        if (loggedIn)
        {
            // Searches only the matches of the logged-in account; another player's game id is
            // answered like an unknown one.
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
        if (!session.operatorSession)
            return Error(1, "validation is the operator's");
        // Belongs to the session, not to a player's login, so it needs no account and a logout
        // leaves it set.
        session.validating = true;
        return AnswerLine({{"errorcode", "0"}});
    }
    if (command == "valgetrace")
    {
        if (!session.validating)
            return Error(1, "not logged in");
        // A race given out and not judged is given out again, not dropped.
        Race& race = session.race;
        if (!session.racePending)
        {
            if (races.empty())
                return Error(1000, "nothing to validate");
            // Moves from the queue into the session, so two operators do not get the same race.
            // Its stored copy stays until there is a verdict.
            race = races.front();
            races.pop_front();
            session.racePending = true;
        }
        return AnswerLine({{"errorcode", "0"},
                           {"hash", std::to_string(race.hash)},
                           {"data", race.data},
                           {"besttime", std::to_string(race.bestTime)}});
    }
    if (command == "valsetrace")
    {
        if (!session.validating || !session.racePending)
            return Error(1, "no race given out");
        // The match is taken back before the race leaves the database. If the removal then fails
        // and the verdict is sent again, Undo finds the match already "invalid" and does not move
        // the money twice. Any "isvalid" other than "0" leaves the match as it is.
        const Race& race = session.race;
        // A run found invalid takes its match back.
        if (value("isvalid") == "0" && !Undo(race.hash))
            return NotStored(session.language);
        // Judged, the race leaves the stored queue; one given out but never
        // judged waits again after a restart. A verdict that could not be
        // stored may be sent again.
        if (!Write([&](ServerDatabase& db) { return db.RemoveCashRace(race.hash); }))
            return NotStored(session.language);
        // Cleared only at the end, so after a failed store the session still holds the race and
        // can be judged again.
        session.racePending = false;
        if (keepRecords)
            verdicts.push_back(Verdict{race.hash, value("isvalid"), value("comment")});
        return AnswerLine({{"errorcode", "0"}});
    }
    return Error(1, "unknown command");
}

// Turns the confirmed game into a match and moves the stake, on copies alone: changed is the
// caller's copy, and opponentChanged is filled only when the opponent has an account here. The
// caller must pass both to Commit, or nothing of it takes effect.
CashPlatform::Match CashPlatform::Settle(Account& changed, bool finished, int time, int crashes,
                                         const std::string& data, const std::string& language,
                                         std::optional<Account>& opponentChanged)
{
    OpenGame& game = changed.game;
    Match match;
    match.id = std::to_string(game.hash);
    // Without an opponent's time any finished run wins. An equal time loses: 60000 against 60000
    // is "lost".
    const bool won = finished && (game.opponentBestTime <= 0 || time < game.opponentBestTime);
    match.state = won ? "won" : "lost";
    match.ante = changed.antes[game.ante];
    match.date = Today();
    const long long stake = CentsOf(match.ante);
    // A stake of "2.50" gives a profit of "2.50" when won and "-2.50" when lost; Undo later relies
    // on this sign.
    match.profit = AmountText(won ? stake : -stake);
    match.ownStatus = finished ? "finished" : "gave up";
    match.opponentNick = game.opponentNick;
    match.ownFirstTime = match.ownTime = time;
    match.opponentFirstTime = match.opponentTime = game.opponentBestTime;
    match.ownCrashes = crashes;
    match.data0 = data;
    match.data1 = game.opponentData;
    changed.balance = AmountText(CentsOf(changed.balance) + (won ? stake : -stake));
    // A top time of 0 or less means there is none yet, so the first finished run sets it.
    if (finished && time > 0 && (changed.topTime <= 0 || time < changed.topTime))
        changed.topTime = time;
    // Put at the front, because UpdateLocked sends matches from the start of the list and expects
    // the newest there.
    changed.matches.insert(changed.matches.begin(), match);
    // The opponent's side of the stake, when the opponent plays here.
    const auto opponentAccount = accounts.find(game.opponentNick);
    // An account racing itself is left out: Commit would write the opponent's copy over the
    // changed one, and the match would be lost.
    if (opponentAccount != accounts.end() && opponentAccount->first != changed.nick)
    {
        opponentChanged = opponentAccount->second;
        // The opposite sign, so the sum of both balances stays the same: a stake of "1.00" takes
        // "10.00" and "5.00" to "11.00" and "4.00".
        opponentChanged->balance = AmountText(CentsOf(opponentChanged->balance) + (won ? -stake : stake));
    }
    game.state = OpenGame::State::Finished;
    // The answer is kept with the game, so the same result sent again gets the same text without
    // being settled anew.
    game.answer = AnswerLine(
        {{"errorcode", "0"},
         {"message", AnswerTexts::Text(won ? AnswerTexts::Id::YouWon : AnswerTexts::Id::YouLost, language)}});
    return match;
}

// Takes back the match with this number: its money on both sides and its part in the top time.
// True means nothing is left to do, also when no account has the match; false means the change
// could not be stored.
bool CashPlatform::Undo(int hash)
{
    const std::string id = std::to_string(hash);
    for (const auto& [nick, account] : accounts)
    {
        const auto found = std::find_if(account.matches.begin(), account.matches.end(),
                                        [&](const Match& match) { return match.id == id; });
        if (found == account.matches.end())
            continue;
        // Already taken back, so the money must not move again.
        if (found->state == "invalid")
            return true;
        Account changed = account;
        // The iterator points into the kept account, so its position is used to find the same
        // match in the copy.
        Match& match = changed.matches[static_cast<std::size_t>(found - account.matches.begin())];
        const long long profit = CentsOf(match.profit);
        // The signed profit is subtracted, which works both ways: after a loss of "-1.00" a
        // balance of "5.00" becomes 5.00 + 1.00 = "6.00", and the opponent gives the "1.00" back.
        changed.balance = AmountText(CentsOf(changed.balance) - profit);
        std::optional<Account> opponentChanged;
        const auto opponent = accounts.find(match.opponentNick);
        if (opponent != accounts.end() && opponent->first != nick)
        {
            opponentChanged = opponent->second;
            opponentChanged->balance = AmountText(CentsOf(opponentChanged->balance) + profit);
        }
        match.state = "invalid";
        match.profit = AmountText(0);
        // The top time is the best of the runs that still count.
        changed.topTime = 0;
        // Built up again from the matches, as the second-best time is not kept anywhere. The match
        // was marked "invalid" above, so it is already left out.
        for (const Match& kept : changed.matches)
        {
            if (kept.state != "invalid" && kept.ownStatus == "finished" && kept.ownTime > 0 &&
                (changed.topTime == 0 || kept.ownTime < changed.topTime))
                changed.topTime = kept.ownTime;
        }
        // Ends the search at the first account found, which is enough, as Settle puts a match into
        // one account's list only.
        return Commit(changed, nullptr, opponentChanged ? &*opponentChanged : nullptr);
    }
    return true;
}

std::vector<CashPlatform::Pairs> CashPlatform::GetRecord()
{
    // The list is copied under the lock, so the caller's copy does not change while later requests
    // are recorded.
    const CashPlatformLocks::Section guard(locks);
    return record;
}

std::vector<CashPlatform::Verdict> CashPlatform::GetVerdicts()
{
    const CashPlatformLocks::Section guard(locks);
    return verdicts;
}

bool CashPlatform::GetAccount(const std::string& player, Account& account)
{
    const CashPlatformLocks::Section guard(locks);
    const auto found = accounts.find(player);
    if (found == accounts.end())
        return false;
    // A copy, with the passwords in their stored form; for an unknown player the caller's account
    // is left untouched.
    account = found->second;
    return true;
}

} // namespace Fm3
