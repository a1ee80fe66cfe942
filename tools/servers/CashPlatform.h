#pragma once

#include "tools/servers/CashPlatformLocks.h"
#include "tools/servers/MuxRequestCodec.h"
#include "tools/servers/RunProof.h"

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace Fm3
{

class ServerDatabase;

// The cash-game platform behind the multiplexer: it answers the batches of
// its clients' sessions (the packets' request layer is MuxRequestCodec's)
// from its accounts, matches, opponents and races to validate, and pushes
// the lobby's "update" and the "gameavailable" offer. Texts are UTF-8.
// Thread-safe: the serving threads hand it packets of several sessions at
// once while a test scripts it, taking turns as CashPlatformLocks has
// them: a batch that may change what is stored writes in the store's turn,
// with the platform's state let go while the database works.
//
// An account is logged in on one session at most: a login on another
// session takes it over, and the session before is logged out (its next
// command is answered as one not logged in). Every session has its own
// login and its own race given out for validation.
//
// Every answer line starts with "errorcode"; a failing one carries
// "errormessage" and, when there is one, "errorurl". Commands:
// - "login": the nickname must name an account (the platform's own, or one
//   the account source gives) that is not locked and the password open its
//   stored hash, or its legacy one for an edition in the legacy list (100
//   otherwise; PasswordHash: a plain digest an account is added or given
//   with is hashed). 0 with "motd" and "depositurl"; then the account's "update"
//   push follows the answer.
// - "logout": 0; the session has no account any more.
// - "acquiregame" (logged in, else 1; an "ante" index other than 0, 1 or 2
//   or an "acquireid" that is no int, 1): a game confirmed before ends as
//   given up (a lost match, the stake moved, then the "update" push); 202
//   when the stake of the ante asked for is beyond the account's balance;
//   else 0 with "alternative", then the "gameavailable" push for its
//   "acquireid": 0 with the next opponent's "message", or 300 when no
//   opponent is waiting.
// - "confirmgame" (an opponent offered, else 1; 202 when the stake is
//   beyond the balance by now): 0 with "hash", "maxtime" (240),
//   "opponentdata", "opponentnick", "opponentbesttime".
// - "finishedrace" (a confirmed game, else 1; 1 too for an impossible
//   result, which changes nothing: "finished" other than 0 or 1, a
//   finished run's "time" outside 1 ms to "maxtime", an unfinished one's
//   below 0, crashes below 0, a number that is no int, or "data" that are
//   not the player's run of that time under the game's hash in the edition
//   of the login, raced as a cash race at CashPlace, RunProof): 0
//   with
//   "message"; the run
//   becomes the account's newest match (won when it finished faster than
//   the opponent's best time), dated the day it came; the stake moves from
//   the loser's balance to the winner's (the opponent's too when the
//   opponent has an account here), a finished run faster than the top time
//   becomes it; then the "update" push; a finished run joins the races to
//   validate (its game hash, data and time). Sent again before the next
//   confirmed game, it gets the same answer and changes nothing.
// The offered or confirmed game belongs to the account, not to the
// session: it is stored with the account, so that its result is taken
// after a restart or another session's login once the player has logged
// in again, and another account's login leaves it alone.
// - "getgame": 0 with "data0" (the own run) and "data1" (the opponent's) of
//   the account's match "gameid" (1 when it has none).
// - "vallogin": 0 on an operator's session, 1 on any other (the validation
//   commands are the operator's). "valgetrace" (after vallogin, else 1): 0
//   with "hash", "data", "besttime" of the next race to validate (the one
//   given out before again while it has no verdict), 1000 when none waits.
//   "valsetrace": 0; the verdict ("isvalid", "comment") is kept for the
//   race given out last (1 when none), and "isvalid" 0 takes its match
//   back (Undo).
// - any other command, or a line that does not decode: 1.
// A command whose change the database does not take is answered 1 ("Server
// error: the change could not be stored") and changes nothing: a login's
// new account, a result or a verdict may be sent again.
// The "update" push holds "balance", "ante0" to "ante2", "toptime",
// "toptimefast" and "toptimeslow" (the fastest and the slowest best time of
// the opponents waiting, the account's own two while none waits) and per
// match i (from 0, the newest first,
// MatchesInUpdate of them at most, as the lobby shows no more, and as many
// as fit one packet) "matchid",
// "state", "ma", "date", "mp", "ms", "os", "on", "mtt", "ott", "mt", "ot",
// "mc", "oc" followed by i.
class CashPlatform
{
public:
    using Pairs = MuxRequestCodec::Pairs;
    // A client's session as the serving transports name it, unique among
    // them all.
    using Session = std::uint64_t;

    // The longest packet the platform sends: one that fits a multiplexer
    // frame and an HTTP answer's 16-bit length also encrypted (which pads it
    // by up to 8 bytes).
    static constexpr std::size_t MaxPacketSize = 65535 - 8;
    // What a new account holds: twenty games at the smallest stake.
    static constexpr const char* DemoBalance = "20.00";
    // The "maxtime" of a confirmed game: the longest run in seconds.
    static constexpr int MaxTimeSeconds = 240;
    // The matches an update lists at most: the newest the lobby shows.
    static constexpr std::size_t MatchesInUpdate = 5;
    // Where every cash game is raced: the game's one cash track, in its one
    // weather.
    static constexpr RunProof::Place CashPlace{18, 3, RunProof::CashRace};

    struct Match
    {
        std::string id;
        std::string state = "finished";
        std::string ante = "1.00";
        std::string date = "2026-01-01";
        std::string profit = "0.00";
        std::string ownStatus = "finished";
        std::string opponentStatus = "finished";
        std::string opponentNick;
        int ownFirstTime = 0;
        int opponentFirstTime = 0;
        int ownTime = 0;
        int opponentTime = 0;
        int ownCrashes = 0;
        int opponentCrashes = 0;
        // The race-data texts "getgame" gives back: the own run and the
        // opponent's.
        std::string data0;
        std::string data1;
    };

    // An opponent offered to an account, the game it confirmed, or the
    // answer to its last result.
    struct OpenGame
    {
        enum class State
        {
            None,
            Offered,
            Confirmed,
            Finished
        };
        State state = State::None;
        int hash = 0;
        // The ante index 0 to 2.
        int ante = 0;
        std::string opponentNick;
        std::string opponentData;
        int opponentBestTime = 0;
        // Finished: the answer repeated to a result sent again.
        std::string answer;
    };

    struct Account
    {
        std::string nick;
        std::string password;
        std::string legacyPassword;
        // No password opens a locked account (the seed's pilots).
        bool locked = false;
        // A new account starts with a demo balance to play for.
        std::string balance = DemoBalance;
        std::string antes[3] = {"1.00", "2.00", "5.00"};
        int topTime = 0;
        // The challengers' times the lobby shows while no opponent waits.
        int topTimeFast = 0;
        int topTimeSlow = 0;
        std::string motd;
        std::string depositUrl;
        std::vector<Match> matches;
        OpenGame game;
    };

    // A player waiting for a game: offered to the next "acquiregame".
    struct Opponent
    {
        std::string nick;
        std::string data;
        int bestTime = 0;
        std::string message;
    };

    struct Race
    {
        int hash = 0;
        std::string data;
        int bestTime = 0;
    };

    struct Verdict
    {
        int hash = 0;
        std::string isValid;
        std::string comment;
    };

    void AddAccount(const Account& account);
    // Asked at a login for a nickname the platform has no account for; an
    // account it gives is kept.
    void SetAccountSource(std::function<bool(const std::string& nick, Account& account)> source);
    void AddOpponent(const Opponent& opponent);
    // With keep set, an opponent offered to a game waits again behind the
    // others, so that players always find one.
    void KeepOpponents(bool keep);
    // Keeps the accounts with their matches and the races to validate in
    // the database from now on: what it holds is added, and every change is
    // written to it; game hashes go on after the highest one stored. False
    // with the reason when it cannot be read.
    bool UseDatabase(ServerDatabase* database, std::string& error);
    // False when the database did not take it.
    bool AddRace(const Race& race);
    // The sessions served the validation commands: the operator's (every
    // session while none are named).
    void SetOperatorSessions(std::function<bool(Session session)> isOperator);
    // Editions whose logins send the legacy password digest.
    void SetLegacyEditions(std::vector<std::string> editions);
    // The deposit page a login names for an account without one of its own.
    void SetDepositPage(const std::string& url);

    // The next answer to the command is this error.
    void ScriptError(const std::string& command, int code, const std::string& message,
                     const std::string& url = "");
    // The next answer to the command is this line as it stands (a malformed
    // one: no "errorcode", an error without "errormessage", a success
    // without a required field).
    void ScriptLine(const std::string& command, const std::string& line);
    // The next batch that holds requests is answered with a reset and not
    // handled.
    void ScriptReset();
    // The connection is dropped right after the next batch is handled: its
    // answer waits for the client's reconnect.
    void ScriptDrop();

    // Pushed messages at any moment go through the sink (the serving
    // transports) to the session given.
    void SetPushSink(std::function<void(Session session, const std::string& packet)> sink);
    void Push(Session session, const std::string& packet);
    // To the session the account is logged in on; false for an unknown
    // account or one not logged in.
    bool PushUpdate(const std::string& nick);
    std::string MakeUpdate(const std::string& nick);
    static std::string MakeGameAvailable(int acquireId, int code, const std::string& message);

    // A client opened a new session: it is not logged in (nor in for
    // validation) until it says so.
    void NewSession(Session session);
    // A session ended: its account is logged out, and a race given out to
    // it and not judged waits again first.
    void EndSession(Session session);

    // The packets that answer one client packet of the session, in order;
    // drop is set when the connection is to be dropped before they go out.
    std::vector<std::string> Handle(Session session, const std::string& payload, bool& drop);

    // Whether the decoded requests and the verdicts are kept for the getters
    // below: they are unless turned off.
    void KeepRecords(bool keep);
    // Every request line decoded so far, in order.
    std::vector<Pairs> GetRecord();
    std::vector<Verdict> GetVerdicts();
    bool GetAccount(const std::string& nick, Account& account);

private:
    // What the platform knows of one session.
    struct SessionState
    {
        std::string nick;
        bool operatorSession = false;
        // The language the login named: that of the answers' texts; and its
        // edition, that of the runs the session sends.
        std::string language;
        std::string edition;
        bool validating = false;
        bool racePending = false;
        Race race;
    };

    std::string Answer(SessionState& session, const Pairs& request, std::vector<std::string>& pushes);
    std::string Command(SessionState& session, const std::string& command, const Pairs& request,
                        std::vector<std::string>& pushes);
    // Under the lock: the session's race given out and not judged waits
    // again first.
    void ReturnRace(SessionState& session);
    // Under the lock: the account's confirmed game ends with the result
    // given, its answer in the language given; the opponent's account, when
    // it plays here, takes the other side of the stake.
    Match Settle(Account& changed, bool finished, int time, int crashes, const std::string& data,
                 const std::string& language, std::optional<Account>& opponentChanged);
    // Under the lock: the match of the game hash, found invalid, is taken
    // back: both balances as if it had not been played, its state
    // "invalid", its profit 0 and the top time the best of the runs that
    // still count; true, and nothing changed, when no account holds it or
    // it was taken back before. False when the database did not take it.
    bool Undo(int hash);
    std::string UpdateLocked(const Account& account, const std::string& language) const;
    // Under the lock: the write to the database, if one is used, run with
    // the state let go; false (the reason on the standard error) when the
    // database did not take it.
    bool Write(const std::function<bool(ServerDatabase& database)>& write);
    // The answer to a command whose change could not be stored: nothing of
    // the platform's state changed.
    static std::string NotStored(const std::string& language);
    static std::string Error(int code, const std::string& message, const std::string& url = "");
    // Stores the account changed (and, for a finished game, the race to
    // validate and the opponent's account) and takes it over; false when
    // the database did not take it, and nothing changed.
    bool Commit(const Account& changed, const Race* toValidate = nullptr, const Account* opponentChanged = nullptr);

    // Whether a batch holds a command that may write to the database.
    static bool MayStore(const std::vector<std::string>& lines);

    CashPlatformLocks locks;
    std::map<std::string, Account> accounts;
    std::deque<Opponent> opponents;
    bool keepOpponents = false;
    ServerDatabase* database = nullptr;
    std::deque<Race> races;
    std::vector<std::string> legacyEditions;
    std::string depositPage;
    std::map<std::string, std::deque<std::string>> scripted;
    bool resetNext = false;
    bool dropNext = false;
    std::function<void(Session, const std::string&)> sink;
    std::function<bool(const std::string&, Account&)> accountSource;
    std::function<bool(Session)> isOperator;
    bool keepRecords = true;
    std::vector<Pairs> record;
    std::vector<Verdict> verdicts;

    int games = 0;
    std::map<Session, SessionState> sessions;
    // The batches being handled per session, and the sessions that ended
    // meanwhile: they go once their batches are done.
    std::map<Session, int> handling;
    std::set<Session> endedWhileHandled;
};

} // namespace Fm3
