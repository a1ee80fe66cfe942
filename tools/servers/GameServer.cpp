/*
 * Answers the game's batches of commands, which arrive as HTTP POSTs: Plan picks the answer by the
 * request line, Respond decodes the batch, checks its digest, logs the player in and passes the
 * commands one by one to Perform. Accounts, runs, credits and sessions live in memory under the
 * mutex "lock"; the mutex "storing" gives changes their turn, and is taken first wherever both are
 * held. A command that changes stored state does not do so itself: it returns an Answer whose
 * write saves the change and whose apply then brings it into memory. Without a database the same
 * steps run in memory alone.
 */
#include "tools/servers/GameServer.h"

#include "tools/servers/AnswerTexts.h"
#include "tools/servers/PasswordHash.h"
#include "tools/servers/RunProof.h"
#include "tools/servers/ServerDatabase.h"

#include "engine/foundation/codec/Codecs.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <unordered_map>

namespace Fm3
{

namespace
{

// Perform makes a reference of its account pointer for every other command, so a name added here
// must be handled there before that point, where the pointer may still be null.
bool AllowedWithoutLogin(const std::string& name)
{
    return name == "register" || name == "stats_player" || name == "stats_ads";
}

// The operator's commands: the runs to check and their verdicts.
bool IsValidation(const std::string& name)
{
    return name == "getuncheckedgames" || name == "setcheckedgame";
}

// An empty list accepts every value, so handing one to SetVersionHashes or SetEditions turns that
// check of the login off.
bool Accepted(const std::vector<std::string>& list, const std::string& value)
{
    return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
}

// Works byte by byte. The cast to unsigned char is needed because tolower is undefined for the
// negative values a plain char can have for bytes beyond ASCII.
std::string Lower(std::string text)
{
    for (char& c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// Standard Base64 without line breaks; false on any other character, padding
// before the last group or a length that is not a multiple of 4.
bool DecodeBase64(const std::string& text, std::vector<unsigned char>& out)
{
    out.clear();
    if (text.size() % 4 != 0)
        return false;
    for (std::size_t i = 0; i < text.size(); i += 4)
    {
        std::uint8_t bytes[3];
        const int count = Fm3::Base64DecodeQuad(text.data() + i, bytes);
        // A group of fewer than three bytes is a padded one and may only be the last: "TQ==" alone
        // gives one byte, while "TQ==TWFu" fails at its first group, since 0 + 4 is not the size
        // of 8.
        if (count == 0 || (count < 3 && i + 4 != text.size()))
            return false;
        out.insert(out.end(), bytes, bytes + count);
    }
    return true;
}

// The highest byte comes first: the bytes 01 02 with a count of 2 give 1 * 256 + 2 = 258. More
// than four bytes would push the first ones out of the 32 bits.
std::uint32_t BigEndian(const unsigned char* bytes, int count)
{
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i)
        value = value << 8 | bytes[i];
    return value;
}

float BigEndianFloat(const unsigned char* bytes)
{
    const std::uint32_t bits = BigEndian(bytes, 4);
    float value;
    // The bits are copied, not converted: 3F 80 00 00 becomes 1.0 where a float has the IEEE 754
    // form. Reading through a cast pointer instead would break the aliasing rules.
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void ToCrLf(std::string& text)
{
    // The step of 2 goes past the pair just written; a smaller one would find the same '\n' again
    // and never end. A line end that is "\r\n" already gets a second '\r', so this is for texts
    // with bare '\n' only.
    for (std::size_t at = 0; (at = text.find('\n', at)) != std::string::npos; at += 2)
        text.replace(at, 1, "\r\n");
}

// The code points of a UTF-8 text; false for bytes that are not UTF-8: a
// stray or missing continuation byte, an over-long form, an encoded
// surrogate or a value beyond U+10FFFF.
bool DecodeUtf8(const std::string& text, std::vector<char32_t>& out)
{
    out.clear();
    for (std::size_t i = 0; i < text.size();)
    {
        const auto lead = static_cast<unsigned char>(text[i]);
        int more = 0;
        char32_t value = lead;
        // The smallest value that needs a sequence of this length; a smaller result means an
        // over-long form. E0 80 80 decodes to 0, which is below 0x800, and is refused.
        char32_t lowest = 0;
        if (lead >= 0xF0 && lead <= 0xF4)
        {
            more = 3;
            value = lead & 0x07;
            lowest = 0x10000;
        }
        else if (lead >= 0xE0 && lead <= 0xEF)
        {
            more = 2;
            value = lead & 0x0F;
            lowest = 0x800;
        }
        else if (lead >= 0xC2 && lead <= 0xDF)
        {
            // Lead bytes start at C2 because C0 and C1 could only begin over-long forms of ASCII;
            // they fall through to the refusal below, as do stray continuation bytes and F5 and
            // above.
            more = 1;
            value = lead & 0x1F;
            lowest = 0x80;
        }
        else if (lead >= 0x80)
            return false;
        // The lead byte and its continuation bytes must all be there before they are read: with
        // two bytes left and a lead of E2, which needs two more, 2 <= 2 ends the decoding.
        if (text.size() - i <= static_cast<std::size_t>(more))
            return false;
        for (int k = 1; k <= more; ++k)
        {
            const auto next = static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each continuation byte adds six bits. For E2 82 AC the value goes from 0x2 to 0x82
            // to 0x20AC.
            value = value << 6 | (next & 0x3F);
        }
        if (value < lowest || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF))
            return false;
        out.push_back(value);
        i += static_cast<std::size_t>(more) + 1;
    }
    return true;
}

// A control character of ASCII or of the C1 block.
bool IsControl(char32_t c)
{
    return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

// The characters that turn the direction of the text around them: the
// embeddings, overrides and isolates and the direction marks.
bool IsDirectionControl(char32_t c)
{
    return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
           c == 0x061C;
}

// A character that shows as empty room: the spaces of every width and the
// invisible ones.
bool IsBlank(char32_t c)
{
    return c == 0x20 || c == 0xA0 || c == 0x1680 || (c >= 0x2000 && c <= 0x200B) || c == 0x2028 ||
           c == 0x2029 || c == 0x202F || c == 0x205F || c == 0x3000 || c == 0xFEFF;
}

// The characters that part the fields of the protocol's lists: the ','
// between the fields of a ranking row or an unchecked run, and the '"' a
// ranking row puts around a field that holds a ','.
constexpr const char* ListSeparators = ",\"";

// What is wrong with a nickname's text, empty when nothing is.
std::string NicknameFault(const std::string& nickname, std::size_t longest)
{
    // The length is measured in code points, so an accented letter counts once however many bytes
    // it takes; IsEmail below measures its limit in bytes.
    std::vector<char32_t> characters;
    if (!DecodeUtf8(nickname, characters))
        return "Nickname is not UTF-8 text";
    // This test also makes sure that front and back exist for the check of blanks further down.
    if (characters.size() < 3)
        return "Nickname too short";
    if (characters.size() > longest)
        return "Nickname too long";
    if (std::any_of(characters.begin(), characters.end(), IsControl))
        return "Nickname holds a control character";
    if (std::any_of(characters.begin(), characters.end(), IsDirectionControl))
        return "Nickname holds a direction character";
    if (IsBlank(characters.front()) || IsBlank(characters.back()))
        return "Nickname starts or ends with a blank";
    // Searching the raw bytes is enough here, since in UTF-8 the bytes of a longer sequence are
    // never ASCII ones.
    if (nickname.find_first_of(ListSeparators) != std::string::npos)
        return "Nickname holds a comma or a quote";
    return {};
}

// The nickname as the list of unchecked runs gives it: an account named
// before separators were refused has each of them as '_', so that the
// validator still splits the run's fields where they are.
std::string ListedName(std::string nickname)
{
    for (char& c : nickname)
    {
        if (std::string_view(ListSeparators).find(c) != std::string_view::npos)
            c = '_';
    }
    return nickname;
}

// An e-mail address the account can keep: one '@', not too long for a mail
// server, UTF-8 text without controls.
bool IsEmail(const std::string& email, std::size_t longest)
{
    std::vector<char32_t> characters;
    return email.find('@') != std::string::npos && email.size() <= longest && DecodeUtf8(email, characters) &&
           std::none_of(characters.begin(), characters.end(), IsControl);
}

// Digits only: a sign, a blank or an empty text is refused. The size of the number is not checked,
// so a caller has to limit the length itself.
bool IsNumber(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(),
                                        [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; });
}

// The pages of the edition's web site and of the platform's deposit, which
// the game's links open in a browser once the game has ended.
const std::pair<const char*, const char*> Pages[] = {
    {GameServer::SitePage, "Downhill ski racing demo\n\nThe demo edition's web site: the game server of this "
                           "machine stands in for it.\n"},
    {GameServer::DepositPage, "Deposit\n\nThe cash platform's deposit page: the demo balance needs no "
                              "deposit.\n"},
    {GameServer::HelpPage,
     "Help\n\n"
     "The settings window: Play starts the game, Configure finds the settings that suit your computer, or "
     "lets you choose them by hand.\n"
     "In the game: the cursor keys steer, speed up and brake, Space jumps; the main menu's Help tells more. "
     "Every key can be changed under Options, Controls.\n\n"
     "Hilfe\n\n"
     "Das Einstellungsfenster: Spielen startet das Spiel, Konfigurieren findet die passenden Einstellungen "
     "für deinen Computer oder lässt dich sie selbst wählen.\n"
     "Im Spiel: Die Pfeiltasten lenken, beschleunigen und bremsen, die Leertaste springt; die Hilfe im "
     "Hauptmenü erklärt mehr. Jede Taste lässt sich unter Optionen, Steuerung ändern.\n"},
};

} // namespace

// Once either place has a tournament, its id decides alone: tournament 3 on track 1 equals
// tournament 3 on track 5, and differs from plain track 1. Negative ids all mean no tournament,
// and then track and weather must both agree.
bool GameServer::Place::operator==(const Place& other) const
{
    if (tournament >= 0 || other.tournament >= 0)
        return tournament == other.tournament;
    return track == other.track && weather == other.weather;
}

bool GameServer::Command::Has(const std::string& parameter) const
{
    return std::any_of(parameters.begin(), parameters.end(),
                       [&](const auto& pair) { return pair.first == parameter; });
}

// The first parameter of the name wins when it is given twice. An absent parameter and an empty
// one both give an empty text; only Has tells them apart.
std::string GameServer::Command::Get(const std::string& parameter) const
{
    for (const auto& pair : parameters)
    {
        if (pair.first == parameter)
            return pair.second;
    }
    return {};
}

// The lenient reading: "12abc" gives 12, and a parameter without digits gives 0, not the fallback.
// The fallback is for a parameter that is absent or does not fit an int. GetWhole is for values
// where that is too loose.
int GameServer::Command::GetInt(const std::string& parameter, int fallback) const
{
    if (!Has(parameter))
        return fallback;
    const std::string text = Get(parameter);
    // strtoll sets errno when the number is out of range but does not clear it otherwise, so a
    // value left by an earlier call would look like a failure.
    errno = 0;
    const long long value = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE || value < INT_MIN || value > INT_MAX)
        return fallback;
    return static_cast<int>(value);
}

// The strict reading, with both bounds included: the whole text must be the number, so "12abc",
// "+12", " 12" and an empty text all fail. On failure out keeps its old value.
bool GameServer::Command::GetWhole(const std::string& parameter, long long low, long long high,
                                   long long& out) const
{
    const std::string text = Get(parameter);
    const char* begin = text.data();
    const char* end = begin + text.size();
    long long value = 0;
    const auto [at, error] = std::from_chars(begin, end, value);
    if (text.empty() || error != std::errc() || at != end || value < low || value > high)
        return false;
    out = value;
    return true;
}

GameServer::GameServer(int timeLimitMilliseconds) : http(timeLimitMilliseconds)
{
    http.AddScript({LoopbackHttpServer::Step::Respond()});
    // Requests from this port are never the operator's; those come in through OperatorAnswer. The
    // planner holds this object's address, so the object must outlive the HTTP server's use of it.
    http.SetPlanner([this](const std::string& request) { return Plan(request, false); });
}

GameServer::~GameServer()
{
    // The HTTP server must stop asking the planner before the members that Plan uses go away.
    Stop();
}

void GameServer::SetEndpoint(const std::string& address, int port)
{
    http.SetEndpoint(address, port);
}

// Plan reads the path without taking the lock, so it has to be set before Start.
void GameServer::SetPath(const std::string& servedPath)
{
    path = servedPath;
}

bool GameServer::Start()
{
    return http.Start();
}

void GameServer::Stop()
{
    http.Stop();
}

// Everything is loaded before anything is changed: when one table cannot be read, the state in
// memory is as before and no database is in use. The server keeps the bare pointer and does not
// delete it, so the database must stay alive as long as the server may store into it.
bool GameServer::UseDatabase(ServerDatabase* db, std::string& error)
{
    std::vector<Account> storedAccounts;
    std::vector<Run> storedRuns;
    std::vector<Tournament> storedTournaments;
    std::vector<ServerDatabase::Credit> storedCredits;
    if (!db->LoadAccounts(storedAccounts) || !db->LoadRuns(storedRuns) ||
        !db->LoadTournaments(storedTournaments) || !db->LoadCredits(storedCredits))
    {
        error = db->GetLastError();
        return false;
    }
    std::lock_guard<std::mutex> turn(storing);
    std::lock_guard<std::mutex> guard(lock);
    database = db;
    // The accounts go in before the runs, because Ranked looks up each run's country by its
    // nickname.
    for (const Account& stored : storedAccounts)
        Keep(stored);
    for (const Run& run : storedRuns)
    {
        runs.push_back(run);
        Ranked(runs.size() - 1);
    }
    tournaments.insert(tournaments.end(), storedTournaments.begin(), storedTournaments.end());
    for (const ServerDatabase::Credit& stored : storedCredits)
    {
        credits[stored.credit] = Issued{stored.nickname, stored.place, stored.used};
        // The next credit ends up above all stored ones: with 41 the highest, the next game gets
        // 42.
        nextCredit = std::max(nextCredit, stored.credit + 1);
    }
    // A stored run need not have a credit entry, as one from AddRun has none, yet its number must
    // not be issued again: CheckedGame finds a run by it.
    for (const Run& run : storedRuns)
        nextCredit = std::max(nextCredit, run.credit + 1);
    return true;
}

// Memory changes first here, unlike with a command: false means only that the database did not
// take the account, which can be used until the process ends. An account of the same nickname is
// replaced.
bool GameServer::AddAccount(const Account& account)
{
    Account kept = account;
    // The passwords are brought into their stored form before the locks are taken, so that work on
    // them holds nobody up.
    kept.password = PasswordHash::Stored(account.password);
    kept.passwordLegacy = PasswordHash::Stored(account.passwordLegacy);
    std::lock_guard<std::mutex> turn(storing);
    std::lock_guard<std::mutex> guard(lock);
    Keep(kept);
    return Store(kept);
}

// Takes the run as given, without the credit and the proof that SendGame asks for. As with
// AddAccount, false leaves the run in memory and in the ranking.
bool GameServer::AddRun(const Run& run)
{
    std::lock_guard<std::mutex> turn(storing);
    std::lock_guard<std::mutex> guard(lock);
    runs.push_back(run);
    Ranked(runs.size() - 1);
    return Store(run);
}

bool GameServer::AddTournament(const Tournament& tournament)
{
    std::lock_guard<std::mutex> turn(storing);
    std::lock_guard<std::mutex> guard(lock);
    tournaments.push_back(tournament);
    return Stored(!database || database->SaveTournament(tournament));
}

// Governs the batches, the player statistics and the advertising records here, and the requests
// the HTTP server keeps. What was recorded before stays.
void GameServer::KeepRecords(bool keep)
{
    std::lock_guard<std::mutex> guard(lock);
    keepRecords = keep;
    http.SetKeepRequests(keep);
}

void GameServer::SetVersionHashes(std::vector<std::string> accepted)
{
    std::lock_guard<std::mutex> guard(lock);
    versionHashes = std::move(accepted);
}

void GameServer::SetEditions(std::vector<std::string> accepted)
{
    std::lock_guard<std::mutex> guard(lock);
    editions = std::move(accepted);
}

void GameServer::SetTracks(std::vector<int> accepted)
{
    std::lock_guard<std::mutex> guard(lock);
    tracks = std::move(accepted);
}

// The id must not be 0, since Authorize takes a session id of 0 as the request for a new session.
void GameServer::SetNextSessionId(int id)
{
    std::lock_guard<std::mutex> guard(lock);
    nextSessionId = id;
}

// Sets the number outright, where UseDatabase only raises it. A number that is issued already
// would be handed out again, and its entry in the credits replaced.
void GameServer::SetNextCredit(int credit)
{
    std::lock_guard<std::mutex> guard(lock);
    nextCredit = credit;
}

// This limit is only told to the game, with each credit NewGame gives out; the constructor's limit
// is a different one and belongs to the HTTP server.
void GameServer::SetTimeLimit(int milliseconds)
{
    std::lock_guard<std::mutex> guard(lock);
    timeLimit = milliseconds;
}

// Each text stands for itself: an empty one leaves the built-in text in the player's language in
// its place.
void GameServer::SetQualifyingMessages(const std::string& first, const std::string& second)
{
    std::lock_guard<std::mutex> guard(lock);
    qualifyingFirst = first;
    qualifyingSecond = second;
}

void GameServer::SetTournamentMessage(const std::string& message)
{
    std::lock_guard<std::mutex> guard(lock);
    tournamentMessage = message;
}

// Queued entries are used up one per request, in the order they were queued. This one replaces the
// whole reply, and none of the batch's commands is run. A request without command lines uses up
// its entry too, but is answered with nothing.
void GameServer::QueueBody(const std::string& body)
{
    std::lock_guard<std::mutex> guard(lock);
    queue.push_back(Scripted{Scripted::Kind::Body, body, 0, {}});
}

// The error is given in the name of the batch's first command, whatever that is, and no command is
// run.
void GameServer::QueueError(int code, const std::string& message)
{
    std::lock_guard<std::mutex> guard(lock);
    queue.push_back(Scripted{Scripted::Kind::Error, message, code, {}});
}

// The steps take the place of the whole HTTP answer, head included, which only Plan can do;
// through AnswerBody such an entry leaves an empty reply.
void GameServer::QueueSteps(LoopbackHttpServer::Script steps)
{
    std::lock_guard<std::mutex> guard(lock);
    queue.push_back(Scripted{Scripted::Kind::Steps, {}, 0, std::move(steps)});
}

// The one kind of entry that lets the commands run as usual: only the line ends of the reply
// change.
void GameServer::QueueCrLf()
{
    std::lock_guard<std::mutex> guard(lock);
    queue.push_back(Scripted{Scripted::Kind::CrLf, {}, 0, {}});
}

std::vector<GameServer::Batch> GameServer::GetBatches()
{
    std::lock_guard<std::mutex> guard(lock);
    return batches;
}

// False when the time runs out first. The count is that of all batches recorded since the start,
// not of new ones, and it does not grow while records are turned off.
bool GameServer::WaitForBatches(std::size_t count, int timeoutMilliseconds)
{
    std::unique_lock<std::mutex> guard(lock);
    return changed.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds),
                            [&] { return batches.size() >= count; });
}

// Gives a copy, because the account itself may change as soon as the lock is let go.
std::optional<GameServer::Account> GameServer::FindAccount(const std::string& nickname)
{
    std::lock_guard<std::mutex> guard(lock);
    Account* account = Find(nickname);
    return account ? std::optional<Account>(*account) : std::nullopt;
}

std::vector<GameServer::Run> GameServer::GetRuns()
{
    std::lock_guard<std::mutex> guard(lock);
    return runs;
}

std::vector<GameServer::Tournament> GameServer::GetTournaments()
{
    std::lock_guard<std::mutex> guard(lock);
    return tournaments;
}

std::vector<GameServer::Command> GameServer::GetPlayerStatistics()
{
    std::lock_guard<std::mutex> guard(lock);
    return playerStatistics;
}

std::vector<GameServer::AdRecord> GameServer::GetAdRecords()
{
    std::lock_guard<std::mutex> guard(lock);
    return adRecords;
}

// Chooses by the request line alone. The pages are served to anyone who asks; everything else must
// be a POST to the path, or is answered with 404. The flag fromOperator only matters further on,
// where Respond decides on the validation commands.
LoopbackHttpServer::Script GameServer::Plan(const std::string& request, bool fromOperator)
{
    using Step = LoopbackHttpServer::Step;
    const std::size_t lineEnd = request.find("\r\n");
    const std::string requestLine = request.substr(0, lineEnd);
    // The blank after the path makes the match exact: with the path "/game", a request for
    // "/gameserver" does not pass.
    const std::string expected = "POST " + path + " ";
    // The pages the demo edition's links open in the player's browser.
    for (const auto& [page, text] : Pages)
    {
        const std::string asked = std::string("GET ") + page + " ";
        if (requestLine.compare(0, asked.size(), asked) == 0)
        {
            const std::string body = text;
            return {
                Step::Send("HTTP/1.0 200 OK\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
                           std::to_string(body.size()) + "\r\n\r\n" + body),
                Step::Close()};
        }
    }
    if (requestLine.compare(0, expected.size(), expected) != 0)
        return {Step::Send(BatchCodec::Answer("", "404 Not Found")), Step::Close()};

    bool crLf = false;
    std::optional<Scripted> scripted;
    std::string reply = Respond(BatchCodec::BodyOf(request), fromOperator, crLf, scripted);
    // Respond has let the lock go by now, so a thread waiting in WaitForBatches can take it as
    // soon as it wakes.
    changed.notify_all();
    if (scripted && scripted->kind == Scripted::Kind::Steps)
        return scripted->steps;
    if (crLf)
        ToCrLf(reply);
    return {Step::Send(BatchCodec::Answer(reply)), Step::Close()};
}

// The same road as Plan without the HTTP around it: the body goes in and the reply lines come out.
// The caller is never taken for the operator.
std::string GameServer::AnswerBody(const std::string& body)
{
    bool crLf = false;
    std::optional<Scripted> scripted;
    std::string reply = Respond(body, false, crLf, scripted);
    changed.notify_all();
    if (crLf)
        ToCrLf(reply);
    return reply;
}

// From here on Respond refuses the validation commands unless they came through OperatorAnswer.
// The operator has to log in all the same, as the test for a login comes first.
void GameServer::KeepValidationForTheOperator()
{
    std::lock_guard<std::mutex> guard(lock);
    validationForTheOperator = true;
}

std::string GameServer::OperatorAnswer(const std::string& request)
{
    // What the steps send, at once: the operator's road answers whole.
    std::string answer;
    // The other kinds of steps, such as Close, have nothing to send and drop out.
    for (const LoopbackHttpServer::Step& step : Plan(request, true))
        if (step.kind == LoopbackHttpServer::Step::Kind::Send)
            answer += step.bytes;
    return answer;
}

// Gives one reply line per command and stops at the first that fails: the commands after it are
// not run, while those before it stay done. A queued entry comes before the checks of digest and
// form, so a scripted answer is given even to a batch that would be refused.
std::string GameServer::Respond(const std::string& body, bool fromOperator, bool& crLf,
                                std::optional<Scripted>& scripted)
{
    // Decoding, before the lock: the lines, the digest, the commands.
    const std::vector<std::string> lines = BatchCodec::CommandLines(body);
    Batch batch;
    bool decoded = true;
    // A malformed line ends the decoding. The commands before it are still recorded below, but
    // none of them is run.
    for (const std::string& line : lines)
    {
        Command command;
        if (!BatchCodec::DecodeCommandLine(line, command.name, command.parameters))
        {
            decoded = false;
            break;
        }
        batch.push_back(std::move(command));
    }
    // The digest the client sent is compared with one computed over the command lines. A batch
    // that fails both tests is reported with the wrong hash, since that is looked at first.
    const bool signedRight = BatchCodec::DigestLine(body) == BatchCodec::Digest(lines);
    std::unique_lock<std::mutex> guard(lock);
    if (!queue.empty())
    {
        scripted = std::move(queue.front());
        queue.pop_front();
        crLf = scripted->kind == Scripted::Kind::CrLf;
    }
    // Recorded before any check, so refused batches count as well. The batch is copied because its
    // commands are still needed below.
    if (keepRecords)
        batches.push_back(batch);
    if (lines.empty())
        return {};
    const std::string firstName = BatchCodec::CommandName(lines.front());

    if (scripted && scripted->kind == Scripted::Kind::Body)
        return scripted->text;
    if (scripted && scripted->kind == Scripted::Kind::Error)
        return BatchCodec::ReplyLine(firstName, scripted->code, {scripted->text});
    if (scripted && scripted->kind == Scripted::Kind::Steps)
        return {};

    if (!signedRight)
        return BatchCodec::ReplyLine(firstName, WrongPacketHash, {"Wrong packet hash"});
    if (!decoded)
        return BatchCodec::ReplyLine(firstName, WrongArguments, {"Malformed command line"});

    // Past the checks above there is at least one line and each was decoded, so the batch has a
    // first command.
    std::string reply;
    Account* account = nullptr;
    std::size_t next = 0;
    // The texts of the answers are in the language the batch's first command
    // names: its login, or a registration sent without one.
    const std::string batchLanguage = batch.front().Get("language");
    language = batchLanguage;
    // The edition the batch's login names: that of the runs it sends.
    const std::string batchEdition =
        batch.front().name == "authorize" ? batch.front().Get("clientedition") : "";
    if (batch.front().name == "authorize")
    {
        // The guard goes along because Authorize lets the lock go while it checks the password.
        const Answer answer = Authorize(batch.front(), account, guard);
        reply += BatchCodec::ReplyLine("authorize", answer.code, answer.columns);
        if (answer.code != 0)
            return reply;
        next = 1;
    }
    // The login does not count towards the limit: with it, first is 1, and the command refused is
    // the one at index 1 + MaxBatchCommands.
    const std::size_t first = next;
    guard.unlock();
    for (; next < batch.size(); ++next)
    {
        const Command& command = batch[next];
        if (next - first >= MaxBatchCommands)
        {
            reply += BatchCodec::ReplyLine(command.name, WrongArguments, {"Too many commands in one batch"});
            break;
        }
        // Each command takes the lock anew: other clients' requests run
        // between the commands of a long batch.
        std::unique_lock<std::mutex> turn(storing, std::defer_lock);
        // The turn is taken before the lock, in the same order as in AddAccount and the others;
        // the other way round, two threads could each hold one and wait for the other. Commands
        // that only read do without the turn, so a slow write does not delay them.
        if (MayStore(command.name))
            turn.lock();
        guard.lock();
        // Language and edition are members shared by all requests, and another request may have
        // set them while the lock was free. Said and SendGame read them, so each command sets its
        // own again.
        language = batchLanguage;
        edition = batchEdition;
        Answer answer;
        if (!account && !AllowedWithoutLogin(command.name))
            answer = Answer{NotAuthorized, {Said(AnswerTexts::Id::NotLoggedIn)}};
        else if (IsValidation(command.name) && validationForTheOperator && !fromOperator)
            answer = Answer{NotAuthorized, {Said(AnswerTexts::Id::OperatorsOnly)}};
        else
            answer = Perform(command, account);
        if (answer.write)
        {
            // The store's turn keeps the state this change was made of; the
            // others read it meanwhile.
            if (turn.owns_lock())
                guard.unlock();
            // The change is written first and applied only if that worked, so a failed write
            // leaves memory as it was and the player is not told of something that is lost later.
            const bool written = answer.write();
            if (turn.owns_lock())
                guard.lock();
            if (written && answer.apply)
                answer.apply();
            if (!written)
            {
                // The lock was free during the write, so the language may be another player's by
                // now. The error set here also ends the batch.
                language = batchLanguage;
                answer = NotStored();
            }
        }
        guard.unlock();
        reply += BatchCodec::ReplyLine(command.name, answer.code, answer.columns);
        if (answer.code != 0)
            break;
    }
    return reply;
}

// Every command whose Answer can have a write must be listed. Without the turn its change could
// fall between another command's write and apply, and be overwritten there by the older copy the
// other one had prepared.
bool GameServer::MayStore(const std::string& name)
{
    return name == "register" || name == "setregisterdata" || name == "newgame" || name == "sendgame" ||
           name == "setfriend" || name == "setcheckedgame";
}

// Logging in takes two rounds: a client without a known session gets a new id back as an error,
// and names it in its next try. The nickname, password, version, edition and timestamp are then
// checked in this order. The caller's account is set on full success only, and stays null
// otherwise.
GameServer::Answer GameServer::Authorize(const Command& command, Account*& account,
                                         std::unique_lock<std::mutex>& guard)
{
    const int id = command.GetInt("sessionid");
    const auto newSession = [this]
    {
        const int fresh = nextSessionId++;
        sessions[fresh] = Session{};
        // The oldest session goes when there are too many: its player logs
        // in again.
        if (sessions.size() > MaxSessions)
            sessions.erase(sessions.begin());
        return Answer{NewSessionId, {std::to_string(fresh)}};
    };
    auto session = sessions.find(id);
    if (id == 0 || session == sessions.end())
        return newSession();
    Account* found = Find(command.Get("nickname"));
    if (!found)
        return Answer{WrongNickname, {Said(AnswerTexts::Id::UnknownNickname)}};
    // The slow hash is checked with the lock let go; what it checked must
    // still be the account's after.
    const bool legacy = found->legacy;
    // An account marked legacy is checked by its own pair of fields, both in what is stored and in
    // what the client sends. The hash is copied, as the account may change while the lock is free.
    const std::string stored = legacy ? found->passwordLegacy : found->password;
    const std::string saidIn = language;
    guard.unlock();
    const bool opens = PasswordHash::Matches(stored, command.Get(legacy ? "passwordlegacy" : "password"));
    guard.lock();
    language = saidIn;
    // While the password was checked the session may have been dropped to make room, which would
    // leave the iterator pointing at nothing, so it is looked up again.
    session = sessions.find(id);
    if (session == sessions.end())
        return newSession();
    // Refused too when the account was locked or its password changed during the check. A locked
    // account gets the same answer as a wrong password.
    if (!opens || found->locked || found->legacy != legacy ||
        (legacy ? found->passwordLegacy : found->password) != stored)
        return Answer{WrongPassword, {Said(AnswerTexts::Id::WrongPassword)}};
    if (!Accepted(versionHashes, command.Get("versionhash")))
        return Answer{InvalidVersion, {Said(AnswerTexts::Id::InvalidVersion)}};
    if (!Accepted(editions, command.Get("clientedition")))
        return Answer{InvalidEdition, {Said(AnswerTexts::Id::InvalidEdition)}};
    const int timestamp = command.GetInt("timestamp");
    // Each login of a session must have a later timestamp than the one before: after 100, another
    // 100 is refused and 101 passes. So the same batch sent twice is not run twice.
    if (timestamp <= session->second.timestamp)
        return Answer{IllegalTimestamp, {Said(AnswerTexts::Id::IllegalTimestamp)}};
    session->second.timestamp = timestamp;
    account = found;
    return Answer{};
}

// Runs with the lock held. Commands that only read give their full answer here; those that store
// something return it as write and apply, for Respond to carry out. The order of the tests matters
// only up to the line that uses the account.
GameServer::Answer GameServer::Perform(const Command& command, Account* account)
{
    const std::string& name = command.name;
    if (name == "register")
        return Register(command);
    if (name == "stats_player")
    {
        if (keepRecords)
            playerStatistics.push_back(command);
        return Answer{};
    }
    if (name == "stats_ads")
        return AdStatistics(command);
    Account& player = *account;
    if (name == "newgame")
        return NewGame(command, player);
    if (name == "sendgame")
        return SendGame(command, player);
    if (name == "getghost")
        return GetGhost(command, player);
    if (name == "getranking")
    {
        const Place place = PlaceOf(command);
        const int best = BestTime(place);
        // The quantity is raised to at least 0 before the cast, because a negative number would
        // turn into a huge unsigned one. MaxListRows caps it from above.
        const auto limit = std::min(MaxListRows, static_cast<std::size_t>(std::max(0, command.GetInt("maxquantity", 1000000))));
        std::vector<Row> national;
        for (const RankingBoard::Row& row : board.TopOfCountry(KeyOf(place), player.country, limit))
            national.push_back(RowOf(row, best));
        std::vector<Row> rows;
        for (const RankingBoard::Row& row : board.Top(KeyOf(place), limit))
            rows.push_back(RowOf(row, best));
        return Answer{0, {ListText(national, limit), ListText(rows, limit)}};
    }
    if (name == "getfriends")
    {
        const Place place = PlaceOf(command);
        const int best = BestTime(place);
        std::vector<Row> friends;
        for (const std::string& nickname : player.friends)
        {
            const std::optional<RankingBoard::Row> row = board.Of(KeyOf(place), nickname);
            // A friend without a run at this place is still listed, with rank and time 0, so the
            // count in front is that of all friends.
            friends.push_back(row ? RowOf(*row, best) : Row{0, nickname, 0, 0, CountryOf(nickname)});
        }
        return Answer{0, {std::to_string(friends.size()), ListText(friends, friends.size())}};
    }
    if (name == "setfriend")
    {
        const std::string nickname = command.Get("nick");
        auto& friends = player.friends;
        const auto at = std::find(friends.begin(), friends.end(), nickname);
        if (command.GetInt("active") == 0)
        {
            // Removing someone who is not on the list succeeds with nothing to write, as does
            // adding someone who is on it already.
            Answer done;
            if (at != friends.end())
            {
                // The change is made to a copy, so that others see the old list until the new one
                // is stored. The reference to the player holds until then because Keep never moves
                // an account.
                Account changed = player;
                changed.friends.erase(changed.friends.begin() + (at - friends.begin()));
                done.write = [this, changed] { return Store(changed); };
                done.apply = [&player, changed] { player = changed; };
            }
            return done;
        }
        if (!Find(nickname))
            return Answer{WrongArguments, {Said(AnswerTexts::Id::UnknownPlayer)}};
        Answer done;
        if (at == friends.end())
        {
            Account changed = player;
            changed.friends.push_back(nickname);
            done.write = [this, changed] { return Store(changed); };
            done.apply = [&player, changed] { player = changed; };
        }
        return done;
    }
    if (name == "queryplayers")
    {
        // The pattern may stand anywhere in the name, and capitals make no difference. An empty
        // pattern is found in every name.
        const std::string pattern = Lower(command.Get("pattern"));
        const Place place = PlaceOf(command);
        const int best = BestTime(place);
        std::vector<Row> ranked;
        std::vector<Row> players;
        // Ten of each are listed.
        board.Visit(KeyOf(place),
                    [&](const RankingBoard::Row& row)
                    {
                        if (Lower(row.nickname).find(pattern) != std::string::npos)
                            ranked.push_back(RowOf(row, best));
                        return ranked.size() < 10;
                    });
        // This second list goes through all accounts, ranked or not, so a player can be in both.
        for (const Account& a : accounts)
        {
            if (players.size() == 10)
                break;
            if (Lower(a.nickname).find(pattern) == std::string::npos)
                continue;
            const std::optional<RankingBoard::Row> row = board.Of(KeyOf(place), a.nickname);
            players.push_back(row ? RowOf(*row, best) : Row{0, a.nickname, 0, 0, a.country});
        }
        return Answer{0, {ListText(ranked, 10), ListText(players, 10)}};
    }
    if (name == "getuncheckedgames")
        return UncheckedGames(command);
    if (name == "setcheckedgame")
        return CheckedGame(command);
    if (name == "setregisterdata")
        return SetRegisterData(command, player);
    if (name == "getregisterdata")
        return Answer{0,
                      {player.email, std::to_string(player.male), player.firstName, player.lastName,
                       player.birthDate, std::to_string(player.country), player.zipCode,
                       std::to_string(player.location), std::to_string(player.info)}};
    if (name == "startqualifyingmode")
        return Answer{0,
                      {qualifyingFirst.empty() ? AnswerTexts::Text(AnswerTexts::Id::QualifyingOpen, language)
                                               : qualifyingFirst,
                       qualifyingSecond.empty() ? AnswerTexts::Text(AnswerTexts::Id::QualifyingLuck, language)
                                                : qualifyingSecond}};
    if (name == "starttournamentmode")
        return StartTournament();
    if (name == "startvideomode")
        return StartVideo();
    return Answer{WrongCommand, {Said(AnswerTexts::Id::UnknownCommand)}};
}

// The first field at fault ends the check, and its code tells the client which one it was. The
// nickname and password are looked at only for a registration: a change of data keeps the
// nickname, and an empty password there means the old one stays.
GameServer::Answer GameServer::CheckFields(const Command& command, bool withNickname)
{
    if (withNickname)
    {
        const std::string nickname = command.Get("nick");
        const std::string fault = NicknameFault(nickname, MaxNicknameLength);
        if (!fault.empty())
            return Answer{17, {fault}};
        // The registration holds the turn for storing from this test until Keep, so no other can
        // take the nickname in between.
        if (Find(nickname))
            return Answer{17, {"Nickname taken"}};
        if (command.Get("pass").empty())
            return Answer{18, {"Password missing"}};
    }
    if (!IsEmail(command.Get("email"), MaxEmailLength))
        return Answer{19, {"Invalid e-mail"}};
    if (command.Get("firstname").empty())
        return Answer{20, {"First name missing"}};
    if (command.Get("lastname").empty())
        return Answer{21, {"Last name missing"}};
    const std::string year = command.Get("birthyear");
    // Four digits are required because WithFields puts the year straight into a date: "1980"
    // becomes "1980-01-01".
    if (year.size() != 4 || !IsNumber(year))
        return Answer{22, {"Invalid birth year"}};
    // A missing country and one without digits both read as 0, so this one test refuses them along
    // with negative numbers.
    if (command.GetInt("fk_country") <= 0)
        return Answer{23, {"Invalid country"}};
    if (command.Get("zipcode").empty())
        return Answer{27, {"Zip code missing"}};
    return Answer{};
}

GameServer::Answer GameServer::Register(const Command& command)
{
    Answer answer = CheckFields(command, true);
    if (answer.code != 0)
        return answer;
    Account account;
    account.nickname = command.Get("nick");
    // The slow hash of the password is made with the lock let go.
    const auto changed = std::make_shared<Account>(WithFields(command, account));
    const std::string password = command.Get("pass");
    answer.write = [this, changed, password]
    {
        changed->password = PasswordHash::Make(password);
        // An empty hash counts as a failure, so an account without a password is never stored.
        return !changed->password.empty() && Store(*changed);
    };
    answer.apply = [this, changed] { Keep(*changed); };
    return answer;
}

GameServer::Answer GameServer::SetRegisterData(const Command& command, Account& account)
{
    if (account.locked)
        return Answer{WrongPassword, {Said(AnswerTexts::Id::WrongPassword)}};
    Answer answer = CheckFields(command, false);
    if (answer.code != 0)
        return answer;
    const auto changed = std::make_shared<Account>(WithFields(command, account));
    const std::string password = command.Get("pass");
    answer.write = [this, changed, password]
    {
        // An empty password leaves the old one in force. A new one also ends the legacy state, so
        // that the next login is checked against the hash made here.
        if (!password.empty())
        {
            changed->password = PasswordHash::Make(password);
            changed->legacy = false;
            if (changed->password.empty())
                return false;
        }
        return Store(*changed);
    };
    answer.apply = [this, &account, changed]
    {
        account = *changed;
        // The ranking keeps each player's country itself; without this the national list would
        // still go by the old one.
        board.SetCountry(account.nickname, account.country);
    };
    return answer;
}

// Works on a copy, so nickname, password and friends are carried over and the account given stays
// as it is. A missing "male" or "location" becomes 0.
GameServer::Account GameServer::WithFields(const Command& command, const Account& account)
{
    Account changed = account;
    changed.email = command.Get("email");
    changed.firstName = command.Get("firstname");
    changed.lastName = command.Get("lastname");
    changed.birthDate = command.Get("birthyear") + "-01-01";
    changed.country = command.GetInt("fk_country");
    changed.zipCode = command.Get("zipcode");
    changed.male = command.GetInt("male");
    changed.location = command.GetInt("location");
    // The e-mail choice is kept only when the form sends one.
    if (command.Has("info"))
        changed.info = command.GetInt("info");
    return changed;
}

GameServer::Answer GameServer::NewGame(const Command& command, Account& account)
{
    const Place place = PlaceOf(command);
    // A tournament is judged by its id and has to be open; the track is then not looked at.
    // Outside a tournament the track must be on the list, where an empty list admits any track.
    // The weather is taken as it comes.
    if (place.tournament >= 0)
    {
        const bool open = std::any_of(tournaments.begin(), tournaments.end(), [&](const Tournament& t)
                                      { return t.id == place.tournament && t.open; });
        if (!open)
            return Answer{NoTournament, {Said(AnswerTexts::Id::NoOpenTournament)}};
    }
    else if (!tracks.empty() && std::find(tracks.begin(), tracks.end(), place.track) == tracks.end())
        return Answer{WrongArguments, {Said(AnswerTexts::Id::UnknownTrack)}};
    // The number is only read here and used up in apply, so a failed write leaves it for the next
    // game. The turn for storing keeps two commands from reading the same one.
    const int credit = nextCredit;
    const Issued issued{account.nickname, place, false};
    Answer answer{0, {std::to_string(credit), std::to_string(timeLimit)}};
    answer.write = [this, credit, issued] { return Store(credit, issued); };
    answer.apply = [this, credit, issued]
    {
        // SetNextCredit may have moved the number while the write ran without the lock; a higher
        // one set there is not lowered again.
        nextCredit = std::max(nextCredit, credit + 1);
        credits[credit] = issued;
    };
    return answer;
}

// Accepts a finished run against the credit NewGame gave out. The credit must be known, unused and
// issued to this player, and the run's place is taken from it, not from what the command says.
GameServer::Answer GameServer::SendGame(const Command& command, Account& account)
{
    long long credit = 0;
    auto issued = command.GetWhole("credit", INT_MIN, INT_MAX, credit)
                      ? credits.find(static_cast<int>(credit))
                      : credits.end();
    if (issued == credits.end() || issued->second.used || issued->second.nickname != account.nickname)
        return Answer{InvalidCredit, {Said(AnswerTexts::Id::InvalidCredit)}};
    // No run takes no time, less than none or longer than the longest.
    long long time = 0;
    if (!command.GetWhole("time", 1, MaxRunMilliseconds, time))
        return Answer{WrongArguments, {Said(AnswerTexts::Id::InvalidTime)}};
    // Nor a run whose race data are not the sender's run of that time in
    // the edition he logged in with, raced for this credit where it was
    // given: it would be ranked and served as the ghost of that place.
    const std::optional<RunProof::Place> raced = RacedAt(issued->second.place);
    if (!raced)
        return Answer{InvalidCredit, {Said(AnswerTexts::Id::InvalidCredit)}};
    const RunProof::Fault fault =
        RunProof::Check(command.Get("data"), static_cast<int>(time), account.nickname, edition, *raced,
                        static_cast<int>(credit));
    if (fault != RunProof::Fault::Proven)
        return Answer{WrongArguments, {Said(AnswerTexts::RunRefusal(fault))}};
    Run run;
    run.nickname = account.nickname;
    run.place = issued->second.place;
    run.time = static_cast<int>(time);
    run.credit = static_cast<int>(credit);
    run.data = command.Get("data");
    // The run and its used credit are stored together or not at all: a run
    // that could not be stored may be sent again with its credit.
    Issued used = issued->second;
    // Marked on a copy: the credit in memory stays unused until the write has worked.
    used.used = true;
    const std::string stored =
        AnswerTexts::Text(AnswerTexts::Id::RunStored, language, {AnswerTexts::RaceTime(run.time)});
    Answer answer{0, {"B" + std::to_string(run.credit), "1", stored}};
    answer.write = [this, run, used]
    {
        return !database ||
               Stored(database->SaveSentRun(run, ServerDatabase::Credit{run.credit, used.nickname, used.place, true}));
    };
    answer.apply = [this, issued, run, used]
    {
        // The iterator from above still holds, since entries are added to the credits only by
        // commands and calls that have the turn for storing, which this command keeps throughout.
        issued->second = used;
        runs.push_back(run);
        Ranked(runs.size() - 1);
    };
    return answer;
}

GameServer::Answer GameServer::GetGhost(const Command& command, Account& account)
{
    const Place place = PlaceOf(command);
    const RankingBoard::Place key = KeyOf(place);
    const int mode = command.GetInt("mode");
    const std::string parameter = command.Get("parameter");
    const std::optional<RankingBoard::Row> ownRow = board.Of(key, account.nickname);
    std::optional<RankingBoard::Row> ghost;
    switch (mode)
    {
        // In numbers: a player ranked 5 races rank 4; for the leader max(1, 2) - 1 gives 1; a
        // player without a run meets rank 8 when eight are ranked.
        case 1:
            // The next better player: the one just ahead of the player's
            // own best run; for a player without a run the last of the
            // ranking, for the leader his own run.
            ghost = board.AtRank(key, ownRow ? std::max<std::size_t>(ownRow->rank, 2) - 1 : board.Count(key));
            break;
        case 2:
            // The best player.
            ghost = board.AtRank(key, 1);
            break;
        case 4:
            ghost = board.Of(key, parameter);
            break;
        case 3:
        {
            // A parameter that is not a number reads as 0 and leaves the ghost unset, so the
            // answer is the empty one below.
            const int rank = std::atoi(parameter.c_str());
            if (rank >= 1)
                ghost = board.AtRank(key, static_cast<std::size_t>(rank));
            break;
        }
        case 5:
            // Clamped before the cast, because a long can be wider than an int and the cast would
            // then give some other number.
            ghost = board.Closest(key, static_cast<int>(std::clamp<long>(std::atol(parameter.c_str()), INT_MIN, INT_MAX)));
            break;
        default:
            return Answer{WrongArguments, {Said(AnswerTexts::Id::UnknownGhostMode)}};
    }
    // No ghost is not an error: the three columns come back empty with the code 0, and the batch
    // goes on.
    if (!ghost)
        return Answer{0, {"", "", ""}};
    // The rows the race's name lines show: the ghost's, then the player's
    // own best (his name without a time while he has no run there).
    const int best = BestTime(place);
    Row own;
    own.name = account.nickname;
    own.country = account.country;
    if (ownRow)
        own = RowOf(*ownRow, best);
    // The ranking's row holds the run's index in runs, as Ranked gave it, and the race data are
    // fetched from there.
    return Answer{0, {ghost->nickname, runs[ghost->run].data, ListText({RowOf(*ghost, best), own}, 2)}};
}

// Lists the runs at a place that still wait for a verdict, the fastest first. A number missing
// from the command reads as 0, and a 0 for any of the three limits leaves a list with only its
// count.
GameServer::Answer GameServer::UncheckedGames(const Command& command)
{
    const Place place = PlaceOf(command);
    std::vector<const Run*> all;
    for (const Run& run : runs)
    {
        if (run.place == place && run.level >= 0)
            all.push_back(&run);
    }
    // Runs of equal time keep the order in which they came in, so the same request gives the same
    // list.
    std::stable_sort(all.begin(), all.end(), [](const Run* a, const Run* b) { return a->time < b->time; });
    const int maxLevel = command.GetInt("maxlevel");
    const int maxRank = command.GetInt("maxrankingpos");
    const auto maxQuantity = static_cast<std::size_t>(std::max(0, command.GetInt("maxquantity")));
    Answer answer;
    // The rank counts every valid run of the place, checked ones included, and a player's second
    // run as well. With a highest rank of 3 and the fastest run already at the wanted level, only
    // the second and third are listed.
    for (std::size_t i = 0; i < all.size() && static_cast<int>(i) < maxRank; ++i)
    {
        if (answer.columns.size() >= maxQuantity)
            break;
        const Run& run = *all[i];
        if (run.level < maxLevel)
            answer.columns.push_back(ListedName(run.nickname) + "," + std::to_string(run.time) + "," +
                                     std::to_string(run.credit) + "," + run.data);
    }
    // The count goes last. It is worked out before the column is added, so it does not count
    // itself.
    answer.columns.push_back(std::to_string(answer.columns.size()));
    return answer;
}

// Stores a verdict on one run. A level below 0 takes the run out of the ranking and of the list of
// unchecked runs; 0 or more makes it count. A command without a level reads as 0.
GameServer::Answer GameServer::CheckedGame(const Command& command)
{
    // The verdict names its run by the credit, which is the run's alone, and
    // by the nickname as the list of unchecked runs gave it.
    const Place place = PlaceOf(command);
    long long credit = 0;
    if (!command.GetWhole("credit", INT_MIN, INT_MAX, credit))
        return Answer{WrongArguments, {Said(AnswerTexts::Id::UnknownGame)}};
    for (Run& run : runs)
    {
        if (run.credit == credit && run.place == place && ListedName(run.nickname) == command.Get("nick"))
        {
            Run checked = run;
            checked.level = command.GetInt("level");
            checked.comment = command.Get("comment");
            // The ranking knows runs by their index in runs, so the index is carried to apply for
            // both the run and SetValid.
            const std::size_t index = static_cast<std::size_t>(&run - runs.data());
            Answer answer;
            answer.write = [this, checked] { return Store(checked); };
            answer.apply = [this, index, checked]
            {
                runs[index] = checked;
                board.SetValid(index, checked.level >= 0);
            };
            return answer;
        }
    }
    return Answer{WrongArguments, {Said(AnswerTexts::Id::UnknownGame)}};
}

// The data are records of 35 bytes each, back to back: 2 + 4 + 2 bytes of whole numbers, three
// single bytes, then six floats of 4 bytes, 11 + 24 in all. The length is checked before the first
// record is read, so a refused text leaves no record behind; empty data pass with none.
GameServer::Answer GameServer::AdStatistics(const Command& command)
{
    std::vector<unsigned char> bytes;
    if (!DecodeBase64(command.Get("data"), bytes) || bytes.size() % 35 != 0)
        return Answer{WrongArguments, {Said(AnswerTexts::Id::InvalidAdvertising)}};
    for (std::size_t at = 0; at < bytes.size(); at += 35)
    {
        const unsigned char* p = bytes.data() + at;
        AdRecord record;
        record.tid = static_cast<int>(BigEndian(p, 2));
        record.aid = BigEndian(p + 2, 4);
        record.gid = static_cast<int>(BigEndian(p + 6, 2));
        record.ic = p[8];
        record.gs = p[9];
        record.rs = p[10];
        record.tt = BigEndianFloat(p + 11);
        // The last five floats start at byte 15, after the one at 11; the fifth begins at 15 + 16
        // = 31 and ends with the record.
        for (int i = 0; i < 5; ++i)
            record.c[i] = BigEndianFloat(p + 15 + 4 * i);
        if (keepRecords)
            adRecords.push_back(record);
    }
    return Answer{};
}

// Gives the message and the number of tournaments, then seven columns for each, closed ones
// included. The columns run on without a mark between tournaments, so a change in their number
// shifts all that follow.
GameServer::Answer GameServer::StartTournament()
{
    const std::string message =
        tournamentMessage.empty() ? AnswerTexts::Text(AnswerTexts::Id::Tournaments, language) : tournamentMessage;
    Answer answer{0, {message, std::to_string(tournaments.size())}};
    for (const Tournament& t : tournaments)
    {
        const std::vector<std::string> row = {t.name,
                                              t.open ? "1" : "0",
                                              t.open ? "0" : "1",
                                              AnswerTexts::TournamentTitle(t.name, t.title, language),
                                              std::to_string(t.track),
                                              std::to_string(t.weather),
                                              std::to_string(t.id)};
        answer.columns.insert(answer.columns.end(), row.begin(), row.end());
    }
    return answer;
}

// Like StartTournament, one flat run of columns: two in front, then three for each tournament, so
// two tournaments make 2 + 6 = 8.
GameServer::Answer GameServer::StartVideo()
{
    Answer answer{0, {std::to_string(tournaments.size()), "0"}};
    for (const Tournament& t : tournaments)
    {
        answer.columns.push_back(std::to_string(t.id));
        answer.columns.push_back(std::to_string(t.track));
        answer.columns.push_back(std::to_string(t.weather));
    }
    return answer;
}

// To be called with the lock held. Null when there is no such account.
GameServer::Account* GameServer::Find(const std::string& nickname)
{
    const auto found = byNickname.find(nickname);
    return found == byNickname.end() ? nullptr : found->second;
}

// An account known already is overwritten where it lies. The index and running commands hold
// pointers to accounts, so the container must never move or drop an entry.
GameServer::Account& GameServer::Keep(const Account& account)
{
    // For a new nickname this makes an entry with a null pointer, which is then set to the account
    // added below.
    Account*& kept = byNickname[account.nickname];
    if (kept)
        *kept = account;
    else
        kept = &accounts.emplace_back(account);
    board.SetCountry(account.nickname, account.country);
    return *kept;
}

// Without a database the change counts as stored at once, here and in the two below, so a server
// in memory alone takes the same road.
bool GameServer::Store(const Account& account)
{
    return Stored(!database || database->SaveAccount(account));
}

bool GameServer::Store(const Run& run)
{
    return Stored(!database || database->SaveRun(run));
}

bool GameServer::Store(int credit, const Issued& issued)
{
    return Stored(!database ||
                  database->SaveCredit(ServerDatabase::Credit{credit, issued.nickname, issued.place, issued.used}));
}

// Passes the result on and reports a failure. The database can be used without a test, because the
// callers give false only when there is one.
bool GameServer::Stored(bool written)
{
    if (!written)
        std::fprintf(stderr, "gameserver: %s\n", database->GetLastError().c_str());
    return written;
}

// Uses the language of the command being answered, so it needs the lock held and the language set
// since it was last taken.
std::string GameServer::Said(AnswerTexts::Id id) const
{
    return AnswerTexts::Text(id, language);
}

GameServer::Answer GameServer::NotStored()
{
    return Answer{InternalError, {Said(AnswerTexts::Id::NotStored)}};
}

// A run may stand under a nickname without an account; its country is then 0.
int GameServer::CountryOf(const std::string& nickname)
{
    const Account* account = Find(nickname);
    return account ? account->country : 0;
}

// The commands name track and weather in two ways, and the form ending in "id" wins when both are
// given. Without a tournament id the place gets -1, which stands for none; a missing track or
// weather is 0.
GameServer::Place GameServer::PlaceOf(const Command& command)
{
    Place place;
    place.tournament = command.GetInt("tournamentid", -1);
    place.track = command.Has("trackid") ? command.GetInt("trackid") : command.GetInt("track");
    place.weather = command.Has("weatherid") ? command.GetInt("weatherid") : command.GetInt("weather");
    return place;
}

// Only the id of a tournament place counts, so track and weather are looked up by it. A closed
// tournament is found as well: a run whose credit was given while it was open can still be sent
// in.
std::optional<RunProof::Place> GameServer::RacedAt(const Place& place) const
{
    if (place.tournament < 0)
        return RunProof::Place{place.track, place.weather, RunProof::QualifyingRace};
    // A tournament's game is raced on its track in its weather.
    const auto held = std::find_if(tournaments.begin(), tournaments.end(),
                                   [&](const Tournament& t) { return t.id == place.tournament; });
    if (held == tournaments.end())
        return std::nullopt;
    return RunProof::Place{held->track, held->weather, RunProof::TournamentRace};
}

RankingBoard::Place GameServer::KeyOf(const Place& place)
{
    return RankingBoard::Place::Of(place.track, place.weather, place.tournament);
}

// The percentage is the time against the best one: 63000 against 60000 gives 105, and the leader
// has 100. A best time of 0 means that nobody is ranked, and the test keeps it from being divided
// by.
GameServer::Row GameServer::RowOf(const RankingBoard::Row& row, int best)
{
    return Row{static_cast<int>(row.rank), row.nickname, row.time, best > 0 ? 100.0 * row.time / best : 0,
               CountryOf(row.nickname)};
}

// The time of rank 1, or 0 while the place has no valid run. It is the best of all countries, so
// the national list shows its percentages against it too.
int GameServer::BestTime(const Place& place) const
{
    const std::optional<RankingBoard::Row> first = board.AtRank(KeyOf(place), 1);
    return first ? first->time : 0;
}

// Hands a run already in runs to the ranking under its index. GetGhost and CheckedGame find runs
// by that index, so entries may be added at the end or replaced in place, but never removed or
// reordered.
void GameServer::Ranked(std::size_t index)
{
    const Run& run = runs[index];
    board.Add(KeyOf(run.place), run.nickname, run.time, index, run.level >= 0, CountryOf(run.nickname));
}

// Writes five fields per row, with a comma between fields and rows alike: rank 1, "Ski", time
// 61234, 100 percent and country 3 give "1,Ski,61234,100.00,3". A reader has to count fields to
// part the rows, which is why a name with a comma is put in quotes.
std::string GameServer::ListText(const std::vector<Row>& rows, std::size_t limit)
{
    std::string text;
    for (std::size_t i = 0; i < rows.size() && i < limit; ++i)
    {
        const Row& row = rows[i];
        char percent[32];
        std::snprintf(percent, sizeof percent, "%.2f", row.percent);
        const std::string name =
            row.name.find(',') != std::string::npos ? "\"" + row.name + "\"" : row.name;
        text += (i ? "," : "") + std::to_string(row.rank) + "," + name + "," + std::to_string(row.time) + "," +
                percent + "," + std::to_string(row.country);
    }
    return text;
}

} // namespace Fm3
