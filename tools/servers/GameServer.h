#pragma once

#include "tools/servers/AnswerTexts.h"
#include "tools/servers/BatchCodec.h"
#include "tools/servers/LoopbackHttpServer.h"
#include "tools/servers/RankingBoard.h"
#include "tools/servers/RunProof.h"

#include <condition_variable>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

namespace Fm3
{

class ServerDatabase;

// A small stateful game server over the loopback HTTP server: it answers the
// batches POSTed to its path (BatchCodec gives the wire format) from its own
// accounts, sessions, runs and tournaments. Texts are UTF-8.
//
// Sessions. Every batch but "register" and a statistics upload without a
// login begins with "authorize" (the newest MaxSessions are kept). Session id 0, or one the server does not
// know, is answered "authorize;2;<new id>"; then, in this order: the
// nickname must name an account (4), the account must not be locked and the
// password digest must open the account's stored hash of it, or for a
// legacy account "passwordlegacy" its legacy one (5; PasswordHash), the version hash must be
// in the accepted list (3), the edition in its list (12; an empty list
// accepts every value), and the timestamp must rise from batch to batch (6).
// A wrong digest line answers the first command with 16, a command line with
// a bad escape the first command with 7. Answers stop at the first failing
// command. Any other request than a POST to the path (or a GET of the site
// deposit or help page, which answer a short text) gets "404 Not Found".
//
// Commands and their answer columns:
// - "newgame": credit, time limit in ms. A tournament must be open (14);
//   a track must be one of the accepted tracks (7; an empty list accepts
//   every track).
// - "sendgame": bonus code, 1, a message. The credit must be one "newgame"
//   gave this player and not yet used (13), the time a whole number of ms
//   from 1 to MaxRunMilliseconds (7, the credit stays unused), and "data"
//   the player's run of that time in the edition the login names, raced
//   for that credit on its track in its weather (a tournament's for a
//   tournament's credit) as a qualifying or tournament race (7 too,
//   RunProof); the run keeps its time and data.
// - "getranking": the national list (players of the asking player's
//   country) and the international list, at most "maxquantity" rows each,
//   each player's best run. A run checked invalid (level below 0) has left
//   the rankings: no list, ghost or check holds it any more.
// - "getghost": the ghost's name, its race-data text and its ranking row;
//   three empty columns without a ghost. Mode 1 the fastest run, 2 the
//   player's own best, 3 the run at the rank given as parameter, 4 the best
//   run of the player named, 5 the run whose time in ms is closest to the
//   parameter; other modes 7.
// - "getfriends": the number of friends, the friends' rows (rank and time 0
//   without a run). "setfriend": "active" 1 adds an account (7 when there is
//   none), 0 removes.
// - "queryplayers": the ranking rows of the players whose nickname holds the
//   pattern (ASCII case ignored), then every such account's row; at most 10.
// - "getuncheckedgames": one column "nick,claimed time ms,credit,race-data
//   text" per run checked below "maxlevel" (and not found invalid) and
//   ranked at most "maxrankingpos" (every valid run counts), at most
//   "maxquantity", then a last
//   column with their number; a nickname holding a ',' or '"' (an account
//   from before they were refused) has them as '_'. "setcheckedgame"
//   records "level" and "comment" of the run of "credit", which is the
//   run's alone, when "nick" is its nickname as that list gives it (7 when
//   there is none). Both are the operator's once KeepValidationForTheOperator
//   was called: a batch of the batch port is answered 1 for them.
// - "stats_player" (its parameters) and "stats_ads" ("data": Base64 of
//   35-byte big-endian records; 7 when it is not) are recorded.
// - "register": a new account; field errors 17 nickname (not UTF-8,
//   shorter than 3 or longer than 20 characters, as the game's field takes
//   them, holding a control or direction character, a ',' or '"' (the
//   separators of the protocol's lists), blank at its start or end, or
//   taken), 18 password, 19 e-mail (no '@', longer than
//   MaxEmailLength bytes, or not UTF-8 text without controls), 20 first
//   name, 21 last name, 22 birth year (four digits), 23 country (above 0),
//   27 zip code.
//   "setregisterdata" changes the logged-in account the same way (a non-empty
//   "pass" becomes its password, kept as a salted slow hash); a locked account is refused (5).
//   "getregisterdata": e-mail, male, first name, last name, birth date "YYYY-MM-DD", country, zip code,
//   location, the e-mail choice "info" (kept from the last form that sent
//   one; 0 before).
// - "startqualifyingmode": two message columns. "starttournamentmode": a
//   message, the number n of tournaments and n rows of seven columns: name,
//   1 and 0 for an open tournament (0 and 1 for a closed one), title, track,
//   weather, tournament id.
// - "startvideomode": column 0 the entry count n, column 1 unused ("0"),
//   then one triple per tournament at columns 2 + 3k to 4 + 3k: tournament
//   id, track id, weather id; exactly 2 + 3n columns.
// - Any other command: 15.
// A command whose change the database does not take is answered 8 ("Server
// error: the change could not be stored") and changes nothing.
// Ranking rows are five comma-separated fields: rank, nickname (in '"' when
// it holds a ','), time in ms, percent of the best time ("%.2f"), the
// player's country.
class GameServer
{
public:
    // The sessions kept at most: a new one past them ends the oldest.
    static constexpr std::size_t MaxSessions = 4096;
    // What one batch may cost: the commands it holds after its login (the
    // one past them is answered 7 and the batch ends there), and the rows
    // of a list.
    static constexpr std::size_t MaxBatchCommands = 32;
    static constexpr std::size_t MaxListRows = 100;
    // The most characters of a nickname: the registration field's.
    static constexpr std::size_t MaxNicknameLength = 20;
    // The longest e-mail address a mail server takes, in bytes.
    static constexpr std::size_t MaxEmailLength = 254;
    // The longest run taken: an hour, far beyond any track's.
    static constexpr int MaxRunMilliseconds = 3600000;
    // The pages a GET of these paths answers (plain UTF-8 text): the
    // stand-ins of the edition's web site, the cash platform's deposit page
    // and the help page that Help of the start-up window opens.
    static constexpr const char* SitePage = "/site";
    static constexpr const char* DepositPage = "/deposit";
    static constexpr const char* HelpPage = "/help";

    enum Code
    {
        NotAuthorized = 1,
        NewSessionId = 2,
        InvalidVersion = 3,
        WrongNickname = 4,
        WrongPassword = 5,
        IllegalTimestamp = 6,
        WrongArguments = 7,
        InternalError = 8,
        InvalidEdition = 12,
        InvalidCredit = 13,
        NoTournament = 14,
        WrongCommand = 15,
        WrongPacketHash = 16,
    };

    struct Account
    {
        std::string nickname;
        // The digests the game sends, kept as PasswordHash keeps them (a
        // preset's plain digest is hashed when it is added).
        std::string password;
        std::string passwordLegacy;
        bool legacy = false;
        // No password opens a locked account (the seed's pilots): every
        // login and change of it is refused.
        bool locked = false;
        std::string email = "skier@example.org";
        std::string firstName = "First";
        std::string lastName = "Last";
        std::string birthDate = "1980-01-01";
        int male = 1;
        int country = 1;
        std::string zipCode = "1000";
        int location = 0;
        std::vector<std::string> friends;
        // The e-mails the player asked for ("info": 0 none, 4 game news, 6
        // tournament news, 1 both).
        int info = 0;
    };

    // A run's place: a tournament when tournament is 0 or more, else the
    // track and weather.
    struct Place
    {
        int track = 0;
        int weather = 0;
        int tournament = -1;
        bool operator==(const Place& other) const;
    };

    struct Run
    {
        std::string nickname;
        Place place;
        int time = 0;
        int credit = 0;
        std::string data;
        int level = 0;
        std::string comment;
    };

    struct Tournament
    {
        int id = 1;
        std::string name;
        std::string title;
        bool open = true;
        int track = 1;
        int weather = 3;
    };

    // One decoded command of a request.
    struct Command
    {
        std::string name;
        BatchCodec::Pairs parameters;
        bool Has(const std::string& parameter) const;
        std::string Get(const std::string& parameter) const;
        // The leading decimal number of the value (0 when it has none); the
        // fallback without the parameter or when the number lies outside
        // the int range.
        int GetInt(const std::string& parameter, int fallback = 0) const;
        // The value as a whole decimal number from low to high, nothing
        // before or after it; false otherwise.
        bool GetWhole(const std::string& parameter, long long low, long long high, long long& out) const;
    };
    using Batch = std::vector<Command>;

    struct AdRecord
    {
        int tid = 0;
        std::int64_t aid = 0;
        int gid = 0;
        int ic = 0;
        int gs = 0;
        int rs = 0;
        float tt = 0;
        float c[5] = {};
    };

    // The time limit as the loopback server's: 0 runs until stopped.
    explicit GameServer(int timeLimitMilliseconds = 30000);
    ~GameServer();
    GameServer(const GameServer&) = delete;
    GameServer& operator=(const GameServer&) = delete;

    // Before Start: where it listens (127.0.0.1 at a free port without) and
    // the path it answers ("/qv47/server" without).
    void SetEndpoint(const std::string& address, int port);
    void SetPath(const std::string& path);
    bool Start();
    void Stop();
    int GetPort() const { return http.GetPort(); }
    LoopbackHttpServer& GetHttpServer() { return http; }

    // Keeps the state in the database from now on: what it holds is added
    // to the server's (accounts, runs, tournaments, issued credits; the next
    // credit follows the highest one), and every change and preset after is
    // written to it. False with the reason when it cannot be read. The
    // database must outlive the server's serving.
    bool UseDatabase(ServerDatabase* database, std::string& error);

    // Presets; false when the database did not take them (the server then
    // holds them only until it ends).
    bool AddAccount(const Account& account);
    bool AddRun(const Run& run);
    bool AddTournament(const Tournament& tournament);
    void SetVersionHashes(std::vector<std::string> accepted);
    void SetEditions(std::vector<std::string> accepted);
    // The track ids a "newgame" may name; empty accepts every one.
    void SetTracks(std::vector<int> accepted);
    void SetNextSessionId(int id);
    void SetNextCredit(int credit);
    void SetTimeLimit(int milliseconds);
    void SetQualifyingMessages(const std::string& first, const std::string& second);
    void SetTournamentMessage(const std::string& message);

    // Scripted answers, each taking the place of the answer to the next
    // batch (the batch is still decoded and recorded, and its state left
    // alone): a reply body sent as it is, an error code with a message on the
    // first command, the steps run after the request was read (pieces with
    // pauses, a reset, silence, a close), or the server's own answer with
    // CR LF line ends.
    void QueueBody(const std::string& body);
    void QueueError(int code, const std::string& message);
    void QueueSteps(LoopbackHttpServer::Script steps);
    void QueueCrLf();

    // The answer to one request body, as over HTTP.
    std::string AnswerBody(const std::string& body);

    // From now on the validation commands ("getuncheckedgames",
    // "setcheckedgame") are the operator's: the batches of the batch port are
    // answered NotAuthorized for them, and only OperatorAnswer serves them.
    // Before, every logged-in player is served them.
    void KeepValidationForTheOperator();
    // The whole HTTP answer to a request that came over the operator's road
    // (the multiplexer's operator port): as the batch port answers it, the
    // validation commands served.
    std::string OperatorAnswer(const std::string& request);

    // Whether the requests (raw and decoded), the player statistics and the
    // advertising records are kept for the getters below: they are unless
    // turned off, as a server that runs for long turns them off. Set before
    // Start.
    void KeepRecords(bool keep);

    // Every request decoded so far, in order, with its commands.
    std::vector<Batch> GetBatches();
    bool WaitForBatches(std::size_t count, int timeoutMilliseconds);
    std::optional<Account> FindAccount(const std::string& nickname);
    std::vector<Run> GetRuns();
    std::vector<Tournament> GetTournaments();
    std::vector<Command> GetPlayerStatistics();
    std::vector<AdRecord> GetAdRecords();

private:
    struct Scripted
    {
        enum class Kind
        {
            Body,
            Error,
            Steps,
            CrLf,
        } kind;
        std::string text;
        int code = 0;
        LoopbackHttpServer::Script steps;
    };
    struct Session
    {
        // The last accepted timestamp.
        int timestamp = -1;
    };
    struct Issued
    {
        std::string nickname;
        Place place;
        bool used = false;
    };
    // A command's answer; a change to store comes as its write, run with
    // the server's lock let go (a slow database holds no other client), and
    // what it changes in the server once written.
    struct Answer
    {
        Answer() = default;
        Answer(int answerCode, std::vector<std::string> answerColumns = {})
            : code(answerCode), columns(std::move(answerColumns))
        {
        }
        int code = 0;
        std::vector<std::string> columns;
        std::function<bool()> write;
        std::function<void()> apply;
    };
    struct Row
    {
        int rank = 0;
        std::string name;
        int time = 0;
        double percent = 0;
        int country = 0;
    };

    // fromOperator: the request came over the operator's road.
    LoopbackHttpServer::Script Plan(const std::string& request, bool fromOperator);
    // Takes the lock for each command of the batch in turn, so that other
    // clients' requests run between them; a command that may store takes
    // the store's turn first.
    std::string Respond(const std::string& body, bool fromOperator, bool& crLf,
                        std::optional<Scripted>& scripted);
    // With the lock held (let go while the password is checked).
    Answer Authorize(const Command& command, Account*& account, std::unique_lock<std::mutex>& guard);
    // Whether the command may change what is stored.
    static bool MayStore(const std::string& name);
    // The account's fields as the registration form sends them.
    static Account WithFields(const Command& command, const Account& account);
    Answer Perform(const Command& command, Account* account);
    Answer Register(const Command& command);
    Answer SetRegisterData(const Command& command, Account& account);
    Answer CheckFields(const Command& command, bool withNickname);
    Answer NewGame(const Command& command, Account& account);
    Answer SendGame(const Command& command, Account& account);
    Answer GetGhost(const Command& command, Account& account);
    Answer UncheckedGames(const Command& command);
    Answer CheckedGame(const Command& command);
    Answer AdStatistics(const Command& command);
    Answer StartTournament();
    Answer StartVideo();

    Account* Find(const std::string& nickname);
    // Under the lock: the account joins the server's (replacing one of the
    // same nickname).
    Account& Keep(const Account& account);
    // Under the lock: the change written to the database, if one is used;
    // false (the reason on the standard error) when the write failed.
    bool Store(const Account& account);
    bool Store(const Run& run);
    bool Store(int credit, const Issued& issued);
    bool Stored(bool written);
    // The answer to a command whose change could not be written: the
    // server's state stays as it was.
    // A text of the answers in the batch's language.
    std::string Said(AnswerTexts::Id id) const;
    Answer NotStored();
    int CountryOf(const std::string& nickname);
    static Place PlaceOf(const Command& command);
    // The ranking's place of a run's place, and a ranking row as a list
    // shows it, against the place's best time.
    static RankingBoard::Place KeyOf(const Place& place);
    // Where the game of a credit given for the place is raced; none for a
    // tournament the server does not hold.
    std::optional<RunProof::Place> RacedAt(const Place& place) const;
    Row RowOf(const RankingBoard::Row& row, int best);
    int BestTime(const Place& place) const;
    // The run, the index-th, joins the rankings.
    void Ranked(std::size_t run);
    static std::string ListText(const std::vector<Row>& rows, std::size_t limit);

    LoopbackHttpServer http;
    std::string path = "/qv47/server";
    ServerDatabase* database = nullptr;

    // The store's turn, taken before the lock by a command that may store:
    // one change is written at a time.
    std::mutex storing;
    std::mutex lock;
    std::condition_variable changed;
    // A deque, so that an account found stays where it is while others
    // join; found by nickname through the index.
    std::deque<Account> accounts;
    std::unordered_map<std::string, Account*> byNickname;
    std::vector<Run> runs;
    // Each place's ranking, kept up to date as runs arrive and change.
    RankingBoard board;
    std::vector<Tournament> tournaments;
    std::vector<std::string> versionHashes;
    std::vector<std::string> editions;
    std::vector<int> tracks;
    std::map<int, Session> sessions;
    std::map<int, Issued> credits;
    int nextSessionId = 1;
    int nextCredit = 1000;
    int timeLimit = 3600000;
    // Empty: the texts of the batch's language.
    std::string qualifyingFirst;
    std::string qualifyingSecond;
    std::string tournamentMessage;
    // The language the first command of the batch being answered names, and
    // the edition its login names.
    std::string language;
    std::string edition;
    std::deque<Scripted> queue;
    bool keepRecords = true;
    // Whether only the operator's road is served the validation commands.
    bool validationForTheOperator = false;
    std::vector<Batch> batches;
    std::vector<Command> playerStatistics;
    std::vector<AdRecord> adRecords;
};

} // namespace Fm3
