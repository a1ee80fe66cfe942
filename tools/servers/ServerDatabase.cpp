/*
 * Keeps the servers' accounts, runs, tournaments, credits and cash games in an SQLite file. Open
 * prepares the file, creates missing tables and brings older files up to date; after that the Load
 * methods append rows to the caller's vectors and the Save methods write. Writes go through
 * Change, which wraps them in one transaction under a mutex. The methods ending in Row or Rows
 * open no transaction themselves, so that several can be joined in one Change. A failure travels
 * up as false, with its reason kept for GetLastError.
 */
#include "tools/servers/ServerDatabase.h"

#include "tools/servers/PasswordHash.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

// The accounts' columns by name: the columns a migration adds lie in the
// order their servers added them.
const char* const AccountColumns =
    "nickname, password, password_legacy, legacy, email, first_name, last_name, birth_date, male, "
    "country, zip_code, location, friends, locked, info";
// The column order is part of the code: apart from the accounts, rows are inserted by position and
// read with SELECT *. IF NOT EXISTS leaves the tables of an older file unchanged, so a new column
// also needs a step in Migrate and must come last here, where ALTER TABLE puts it.
const char* const Schema = R"(
CREATE TABLE IF NOT EXISTS accounts (
  nickname TEXT PRIMARY KEY, password TEXT, password_legacy TEXT, legacy INTEGER,
  email TEXT, first_name TEXT, last_name TEXT, birth_date TEXT, male INTEGER,
  country INTEGER, zip_code TEXT, location INTEGER, friends TEXT, locked INTEGER DEFAULT 0,
  info INTEGER NOT NULL DEFAULT 0);
CREATE TABLE IF NOT EXISTS runs (
  nickname TEXT, track INTEGER, weather INTEGER, tournament INTEGER, credit INTEGER,
  time INTEGER, data TEXT, level INTEGER, comment TEXT,
  PRIMARY KEY (nickname, track, weather, tournament, credit));
CREATE TABLE IF NOT EXISTS tournaments (
  id INTEGER PRIMARY KEY, name TEXT, title TEXT, open INTEGER, track INTEGER, weather INTEGER);
CREATE TABLE IF NOT EXISTS credits (
  credit INTEGER PRIMARY KEY, nickname TEXT, track INTEGER, weather INTEGER, tournament INTEGER,
  used INTEGER);
CREATE TABLE IF NOT EXISTS cash_accounts (
  nick TEXT PRIMARY KEY, password TEXT, legacy_password TEXT, balance TEXT, ante0 TEXT, ante1 TEXT,
  ante2 TEXT, top_time INTEGER, top_time_fast INTEGER, top_time_slow INTEGER, motd TEXT,
  deposit_url TEXT, locked INTEGER DEFAULT 0);
CREATE TABLE IF NOT EXISTS cash_matches (
  nick TEXT, position INTEGER, id TEXT, state TEXT, ante TEXT, date TEXT, profit TEXT,
  own_status TEXT, opponent_status TEXT, opponent_nick TEXT, own_first_time INTEGER,
  opponent_first_time INTEGER, own_time INTEGER, opponent_time INTEGER, own_crashes INTEGER,
  opponent_crashes INTEGER, data0 TEXT, data1 TEXT, PRIMARY KEY (nick, position));
CREATE TABLE IF NOT EXISTS cash_races (hash INTEGER PRIMARY KEY, data TEXT, best_time INTEGER);
CREATE TABLE IF NOT EXISTS cash_open_games (
  nick TEXT PRIMARY KEY, state INTEGER, hash INTEGER, ante INTEGER, opponent_nick TEXT, opponent_data TEXT,
  opponent_best_time INTEGER, answer TEXT);
)";

// The password text the files of earlier servers stored for an account no
// password opened; such an account is locked on open.
const char* const OldLockedMarker = "!locked";

// One prepared statement: values bound in order from 1, rows stepped
// through, finalised when it goes.
class Statement
{
public:
    // A failed prepare leaves ok false, after which Bind, Run and Next do nothing but pass the
    // failure on. Callers can therefore chain their calls and test once at the end.
    Statement(sqlite3* db, const char* sql) { ok = sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) == SQLITE_OK; }
    ~Statement() { sqlite3_finalize(statement); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    Statement& Bind(const std::string& text)
    {
        // SQLITE_TRANSIENT makes SQLite copy the text, so a temporary such as the result of
        // PasswordHash::Stored may be gone before the statement runs. The size is given, so the
        // text does not end at a zero byte.
        ok = ok && sqlite3_bind_text(statement, ++bound, text.c_str(), static_cast<int>(text.size()),
                                     SQLITE_TRANSIENT) == SQLITE_OK;
        return *this;
    }
    Statement& Bind(int number)
    {
        ok = ok && sqlite3_bind_int(statement, ++bound, number) == SQLITE_OK;
        return *this;
    }
    // Runs a statement that gives no rows.
    bool Run()
    {
        // A statement that yields a row counts as failed here, since only SQLITE_DONE is accepted.
        ok = ok && sqlite3_step(statement) == SQLITE_DONE;
        return ok;
    }
    // The next row; false at the end or on an error (see Good).
    bool Next()
    {
        if (!ok)
            return false;
        const int result = sqlite3_step(statement);
        ok = result == SQLITE_ROW || result == SQLITE_DONE;
        // Text and Int each move on by one column, so every row starts again at the first.
        column = 0;
        return result == SQLITE_ROW;
    }
    std::string Text()
    {
        // The text is fetched before its size because the fetch may convert the value, and the
        // size is that of the converted text. A NULL becomes an empty string.
        const unsigned char* text = sqlite3_column_text(statement, column);
        const int size = sqlite3_column_bytes(statement, column++);
        return text ? std::string(reinterpret_cast<const char*>(text), static_cast<std::size_t>(size))
                    : std::string();
    }
    // SQLite gives 0 for a NULL, so a flag that was never set reads as false.
    int Int() { return sqlite3_column_int(statement, column++); }
    bool Good() const { return ok; }

private:
    sqlite3_stmt* statement = nullptr;
    bool ok = false;
    // SQLite numbers parameters from 1 and result columns from 0; hence bound is raised before its
    // use and column after it.
    int bound = 0;
    int column = 0;
};

// Every line gets its own line end, so {"a", "b"} becomes "a\nb\n", an empty line survives the way
// back and an empty list gives an empty text. A line that itself holds a line end comes back as
// two.
std::string JoinLines(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The reverse of JoinLines; text after the last line end is dropped.
std::vector<std::string> SplitLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t from = 0;
    for (std::size_t end; (end = text.find('\n', from)) != std::string::npos; from = end + 1)
        lines.push_back(text.substr(from, end - from));
    return lines;
}

} // namespace

ServerDatabase::~ServerDatabase()
{
    Close();
}

bool ServerDatabase::Open(const std::string& path, std::string& error)
{
    Close();
    // Readable by the owner only, the file an earlier server left open to
    // others too: the journals SQLite makes take the file's mode.
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (file < 0 || ::fchmod(file, 0600) != 0)
    {
        // The reason is taken before close, which may change errno.
        error = "cannot open " + path + ": " + std::strerror(errno);
        if (file >= 0)
            ::close(file);
        return false;
    }
    ::close(file);
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) != SQLITE_OK)
    {
        // SQLite usually hands out a handle even when opening fails. It carries the message and
        // must still be closed; it is null only when memory ran out.
        error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
        Close();
        return false;
    }
    // A change waits a moment for another process that reads or writes the
    // file (a database shell) rather than failing at once.
    sqlite3_busy_timeout(db, 2000);
    // The tables must exist before Migrate, which probes and alters them.
    if (!Execute(Schema) || !Migrate())
    {
        error = "cannot set up " + path + ": " + GetLastError();
        Close();
        return false;
    }
    SetLastError("");
    return true;
}

bool ServerDatabase::Migrate()
{
    // The files of earlier servers: the account tables gain their locked
    // column and the accounts their e-mail choice (no e-mails asked for), and
    // the accounts stored with the old marker for a password are locked,
    // their password texts emptied.
    const auto addColumn = [this](const std::string& table, const std::string& column, const std::string& type)
    {
        sqlite3_stmt* probe = nullptr;
        // Preparing is enough for the test: a SELECT that names a missing column does not compile.
        // The statement is never stepped, and finalising a null one is harmless.
        const bool has =
            sqlite3_prepare_v2(db, ("SELECT " + column + " FROM " + table).c_str(), -1, &probe, nullptr) == SQLITE_OK;
        sqlite3_finalize(probe);
        return has || Execute("ALTER TABLE " + table + " ADD COLUMN " + column + " " + type);
    };
    if (!addColumn("accounts", "locked", "INTEGER DEFAULT 0") || !addColumn("cash_accounts", "locked", "INTEGER DEFAULT 0") ||
        !addColumn("accounts", "info", "INTEGER NOT NULL DEFAULT 0"))
        return false;
    Statement marked(db,
                     "SELECT (SELECT count(*) FROM accounts WHERE password = ?1 OR password_legacy = ?1) + "
                     "(SELECT count(*) FROM cash_accounts WHERE password = ?1 OR legacy_password = ?1)");
    // ?1 is one parameter used four times, so one Bind fills them all.
    marked.Bind(OldLockedMarker);
    if (!marked.Next())
        return Fail("cannot read the accounts");
    // The marker goes before the hashing. In the other order it would be hashed like a password,
    // and these accounts could no longer be recognised. Without marked accounts nothing is
    // written.
    if (marked.Int() != 0 && !LockOldMarker())
        return false;
    return HashPlainPasswords();
}

bool ServerDatabase::HashPlainPasswords()
{
    // The passwords earlier servers stored as the clients sent them: each
    // becomes its salted hash, all in one change.
    struct Plain
    {
        std::string table;
        std::string column;
        std::string key;
        std::string keyValue;
        std::string text;
    };
    // The rows are gathered first and changed once the reading statements are gone, so no table is
    // updated while it is being stepped through.
    std::vector<Plain> plain;
    const char* const columns[][3] = {{"accounts", "password", "nickname"},
                                      {"accounts", "password_legacy", "nickname"},
                                      {"cash_accounts", "password", "nick"},
                                      {"cash_accounts", "legacy_password", "nick"}};
    for (const auto& [table, column, key] : columns)
    {
        // The comparison with '' is not true for NULL either, so unset passwords are skipped along
        // with empty ones. Names of tables and columns cannot be bound as parameters; they come
        // from the fixed list above.
        const std::string select = std::string("SELECT ") + key + ", " + column + " FROM " + table + " WHERE " +
                                   column + " <> ''";
        Statement rows(db, select.c_str());
        while (rows.Next())
        {
            const std::string keyValue = rows.Text();
            const std::string text = rows.Text();
            // Texts already hashed are passed over, so opening a converted file again finds
            // nothing to do and takes no write lock.
            if (!PasswordHash::IsStored(text))
                plain.push_back(Plain{table, column, key, keyValue, text});
        }
        if (!rows.Good())
            return Fail(std::string("cannot read the passwords of ") + table);
    }
    if (plain.empty())
        return true;
    return Change(
        [&]
        {
            for (const Plain& p : plain)
            {
                const std::string hashed = PasswordHash::Make(p.text);
                const std::string update = "UPDATE " + p.table + " SET " + p.column + " = ? WHERE " + p.key + " = ?";
                Statement statement(db, update.c_str());
                // One failure returns false to Change, which rolls back the rows already hashed.
                // The file then holds all the old texts or none of them.
                if (hashed.empty() || !statement.Bind(hashed).Bind(p.keyValue).Run())
                    return Fail("cannot hash the password of " + p.keyValue);
            }
            return true;
        });
}

bool ServerDatabase::LockOldMarker()
{
    return Change(
        [&]
        {
            // Both password texts are emptied even when only one of them held the marker, as the
            // lock is on the whole account.
            Statement accounts(db, "UPDATE accounts SET locked = 1, password = '', password_legacy = '' "
                                   "WHERE password = ? OR password_legacy = ?");
            Statement cash(db, "UPDATE cash_accounts SET locked = 1, password = '', legacy_password = '' "
                               "WHERE password = ? OR legacy_password = ?");
            return (accounts.Bind(OldLockedMarker).Bind(OldLockedMarker).Run() &&
                    cash.Bind(OldLockedMarker).Bind(OldLockedMarker).Run()) ||
                   Fail("cannot lock the accounts of the old marker");
        });
}

void ServerDatabase::Close()
{
    // sqlite3_close refuses while statements are still open; the Statement objects here are locals
    // and finalise themselves before their method returns. The null handle afterwards makes a
    // second Close harmless.
    if (db)
        sqlite3_close(db);
    db = nullptr;
}

bool ServerDatabase::Execute(const std::string& sql)
{
    char* message = nullptr;
    if (!db || sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK)
    {
        // The message stays null when there is no database, hence the other text. SQLite allocated
        // it, so sqlite3_free must release it, which also accepts null.
        SetLastError(message ? message : "no database");
        sqlite3_free(message);
        return false;
    }
    return true;
}

// Returns false in every case, so that callers can write "Run() || Fail(...)". It must come before
// the next SQLite call on the handle, which may replace the message.
bool ServerDatabase::Fail(const std::string& what)
{
    SetLastError(what + ": " + (db ? sqlite3_errmsg(db) : "no database"));
    return false;
}

void ServerDatabase::SetLastError(const std::string& reason)
{
    // A lock apart from the one in Change, because Fail is called while a change is running.
    std::lock_guard<std::mutex> guard(errorLock);
    lastError = reason;
}

std::string ServerDatabase::GetLastError() const
{
    std::lock_guard<std::mutex> guard(errorLock);
    return lastError;
}

bool ServerDatabase::Change(const std::function<bool()>& rows)
{
    // The write lock is taken first, so that a change either waits for it
    // (up to the busy timeout) or fails before it wrote anything; a commit
    // that fails is rolled back, so that the next change starts afresh.
    std::lock_guard<std::mutex> guard(changing);
    if (!db)
        return Fail("no database");
    if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK)
        return Fail("cannot begin a change");
    // rows runs with the mutex held, and std::mutex cannot be taken twice by one thread: the
    // callback must use the Row methods and never a Save method, which would call Change again.
    bool done = rows();
    if (done && sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK)
        done = Fail("cannot commit a change");
    // After some errors, such as a full disk, SQLite has already rolled back by itself. Autocommit
    // is then on again, and there is no transaction left to end.
    if (!done && !sqlite3_get_autocommit(db))
        sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return done;
}

void ServerDatabase::SetBusyTimeout(int milliseconds)
{
    // Replaces the 2000 ms set by Open, and lasts until the file is opened again.
    if (db)
        sqlite3_busy_timeout(db, milliseconds);
}

bool ServerDatabase::SaveAccount(const GameServer::Account& a)
{
    return Change([&] { return SaveAccountRow(a); });
}

// Values are bound in the order of AccountColumns, one per question mark. REPLACE deletes the old
// row and inserts a new one with a new rowid, so an account saved again comes last in
// LoadAccounts.
bool ServerDatabase::SaveAccountRow(const GameServer::Account& a)
{
    const std::string insert =
        "INSERT OR REPLACE INTO accounts (" + std::string(AccountColumns) + ") VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)";
    Statement statement(db, insert.c_str());
    // Stored hashes a plain text and returns a stored form or an empty text as it is, so an
    // account that was loaded and is saved again is not hashed twice.
    statement.Bind(a.nickname).Bind(PasswordHash::Stored(a.password)).Bind(PasswordHash::Stored(a.passwordLegacy));
    statement.Bind(a.legacy ? 1 : 0).Bind(a.email);
    statement.Bind(a.firstName).Bind(a.lastName).Bind(a.birthDate).Bind(a.male).Bind(a.country);
    statement.Bind(a.zipCode).Bind(a.location).Bind(JoinLines(a.friends)).Bind(a.locked ? 1 : 0).Bind(a.info);
    return statement.Run() || Fail("cannot store the account " + a.nickname);
}

bool ServerDatabase::SaveRun(const GameServer::Run& run)
{
    return Change([&] { return SaveRunRow(run); });
}

// Nickname, track, weather, tournament and credit form the key. The same player's run at the same
// place under another credit therefore gets a row of its own.
bool ServerDatabase::SaveRunRow(const GameServer::Run& run)
{
    // A run stored again (its check recorded) keeps its row and so its place
    // among the runs of equal time.
    Statement statement(db, "INSERT INTO runs VALUES (?,?,?,?,?,?,?,?,?) ON CONFLICT DO UPDATE SET "
                            "time = excluded.time, data = excluded.data, level = excluded.level, "
                            "comment = excluded.comment");
    statement.Bind(run.nickname).Bind(run.place.track).Bind(run.place.weather).Bind(run.place.tournament);
    statement.Bind(run.credit).Bind(run.time).Bind(run.data).Bind(run.level).Bind(run.comment);
    return statement.Run() || Fail("cannot store a run of " + run.nickname);
}

bool ServerDatabase::SaveTournament(const GameServer::Tournament& t)
{
    return Change(
        [&]
        {
            Statement statement(db, "INSERT OR REPLACE INTO tournaments VALUES (?,?,?,?,?,?)");
            statement.Bind(t.id).Bind(t.name).Bind(t.title).Bind(t.open ? 1 : 0).Bind(t.track).Bind(t.weather);
            return statement.Run() || Fail("cannot store the tournament " + std::to_string(t.id));
        });
}

bool ServerDatabase::SaveCredit(const Credit& c)
{
    return Change([&] { return SaveCreditRow(c); });
}

bool ServerDatabase::SaveCreditRow(const Credit& c)
{
    Statement statement(db, "INSERT OR REPLACE INTO credits VALUES (?,?,?,?,?,?)");
    statement.Bind(c.credit).Bind(c.nickname).Bind(c.place.track).Bind(c.place.weather).Bind(c.place.tournament);
    statement.Bind(c.used ? 1 : 0);
    return statement.Run() || Fail("cannot store the credit " + std::to_string(c.credit));
}

bool ServerDatabase::SaveSentRun(const GameServer::Run& run, const Credit& credit)
{
    // Both rows share one transaction, so the file never holds the run without the credit's
    // matching state, nor the reverse.
    return Change([&] { return SaveRunRow(run) && SaveCreditRow(credit); });
}

bool ServerDatabase::SaveCashAccount(const CashPlatform::Account& a)
{
    return Change([&] { return SaveCashAccountRows(a); });
}

// Stores the outcome of a game in one change: a balance cannot be saved while the race or the
// opponent's side is lost. race and opponent may be null and are then left out.
bool ServerDatabase::SaveCashGame(const CashPlatform::Account& a, const CashPlatform::Race* race,
                                  const CashPlatform::Account* opponent)
{
    return Change(
        [&]
        {
            return SaveCashAccountRows(a) && (!race || SaveCashRaceRow(*race)) &&
                   (!opponent || SaveCashAccountRows(*opponent));
        });
}

bool ServerDatabase::SaveCashAccountRows(const CashPlatform::Account& a)
{
    bool stored = false;
    {
        Statement account(db, "INSERT OR REPLACE INTO cash_accounts VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?)");
        account.Bind(a.nick).Bind(PasswordHash::Stored(a.password)).Bind(PasswordHash::Stored(a.legacyPassword));
        account.Bind(a.balance);
        account.Bind(a.antes[0]).Bind(a.antes[1]).Bind(a.antes[2]);
        account.Bind(a.topTime).Bind(a.topTimeFast).Bind(a.topTimeSlow).Bind(a.motd).Bind(a.depositUrl);
        account.Bind(a.locked ? 1 : 0);
        // The matches are rewritten as a whole, with their index as position. A list that shrank
        // from three to two would otherwise keep its old row at position 2, and the inserts would
        // collide with the rows still there.
        Statement clear(db, "DELETE FROM cash_matches WHERE nick = ?");
        stored = account.Run() && clear.Bind(a.nick).Run();
        for (std::size_t i = 0; stored && i < a.matches.size(); ++i)
        {
            const CashPlatform::Match& m = a.matches[i];
            Statement match(db, "INSERT INTO cash_matches VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
            match.Bind(a.nick).Bind(static_cast<int>(i)).Bind(m.id).Bind(m.state).Bind(m.ante).Bind(m.date);
            match.Bind(m.profit).Bind(m.ownStatus).Bind(m.opponentStatus).Bind(m.opponentNick);
            match.Bind(m.ownFirstTime).Bind(m.opponentFirstTime).Bind(m.ownTime).Bind(m.opponentTime);
            match.Bind(m.ownCrashes).Bind(m.opponentCrashes).Bind(m.data0).Bind(m.data1);
            stored = match.Run();
        }
        const CashPlatform::OpenGame& g = a.game;
        // No open game is stored as no row at all. An earlier row has to be deleted, or the next
        // load would bring the ended game back.
        if (stored && g.state == CashPlatform::OpenGame::State::None)
        {
            Statement none(db, "DELETE FROM cash_open_games WHERE nick = ?");
            stored = none.Bind(a.nick).Run();
        }
        else if (stored)
        {
            Statement game(db, "INSERT OR REPLACE INTO cash_open_games VALUES (?,?,?,?,?,?,?,?)");
            // The state is stored as its number, so reordering the values of State would change
            // the meaning of files already written.
            game.Bind(a.nick).Bind(static_cast<int>(g.state)).Bind(g.hash).Bind(g.ante).Bind(g.opponentNick);
            game.Bind(g.opponentData).Bind(g.opponentBestTime).Bind(g.answer);
            stored = game.Run();
        }
    }
    return stored || Fail("cannot store the cash account " + a.nick);
}

bool ServerDatabase::SaveCashRace(const CashPlatform::Race& race)
{
    return Change([&] { return SaveCashRaceRow(race); });
}

bool ServerDatabase::SaveCashRaceRow(const CashPlatform::Race& race)
{
    Statement statement(db, "INSERT OR REPLACE INTO cash_races VALUES (?,?,?)");
    statement.Bind(race.hash).Bind(race.data).Bind(race.bestTime);
    return statement.Run() || Fail("cannot store the cash race " + std::to_string(race.hash));
}

bool ServerDatabase::RemoveCashRace(int hash)
{
    return Change(
        [&]
        {
            // Removing a hash that is not stored also succeeds, since a DELETE that matches no row
            // still ends with SQLITE_DONE.
            Statement statement(db, "DELETE FROM cash_races WHERE hash = ?");
            statement.Bind(hash);
            return statement.Run() || Fail("cannot remove the cash race " + std::to_string(hash));
        });
}

bool ServerDatabase::LoadAccounts(std::vector<GameServer::Account>& accounts)
{
    const std::string select = "SELECT " + std::string(AccountColumns) + " FROM accounts ORDER BY rowid";
    Statement rows(db, select.c_str());
    // The reads below must follow AccountColumns exactly, because each call takes the next column
    // whatever its name. Rows are appended, so after a failure the vector may hold the accounts
    // read so far.
    while (rows.Next())
    {
        GameServer::Account a;
        a.nickname = rows.Text();
        a.password = rows.Text();
        a.passwordLegacy = rows.Text();
        a.legacy = rows.Int() != 0;
        a.email = rows.Text();
        a.firstName = rows.Text();
        a.lastName = rows.Text();
        a.birthDate = rows.Text();
        a.male = rows.Int();
        a.country = rows.Int();
        a.zipCode = rows.Text();
        a.location = rows.Int();
        a.friends = SplitLines(rows.Text());
        a.locked = rows.Int() != 0;
        a.info = rows.Int();
        accounts.push_back(a);
    }
    return rows.Good() || Fail("cannot read the accounts");
}

bool ServerDatabase::LoadRuns(std::vector<GameServer::Run>& runs)
{
    // In rowid order the runs come back as they were first stored, since SaveRunRow updates a
    // known run in place.
    Statement rows(db, "SELECT * FROM runs ORDER BY rowid");
    while (rows.Next())
    {
        GameServer::Run run;
        run.nickname = rows.Text();
        run.place.track = rows.Int();
        run.place.weather = rows.Int();
        run.place.tournament = rows.Int();
        run.credit = rows.Int();
        run.time = rows.Int();
        run.data = rows.Text();
        run.level = rows.Int();
        run.comment = rows.Text();
        runs.push_back(run);
    }
    return rows.Good() || Fail("cannot read the runs");
}

bool ServerDatabase::LoadTournaments(std::vector<GameServer::Tournament>& tournaments)
{
    Statement rows(db, "SELECT * FROM tournaments ORDER BY id");
    while (rows.Next())
    {
        GameServer::Tournament t;
        t.id = rows.Int();
        t.name = rows.Text();
        t.title = rows.Text();
        t.open = rows.Int() != 0;
        t.track = rows.Int();
        t.weather = rows.Int();
        tournaments.push_back(t);
    }
    return rows.Good() || Fail("cannot read the tournaments");
}

bool ServerDatabase::LoadCredits(std::vector<Credit>& credits)
{
    Statement rows(db, "SELECT * FROM credits ORDER BY credit");
    while (rows.Next())
    {
        Credit c;
        c.credit = rows.Int();
        c.nickname = rows.Text();
        c.place.track = rows.Int();
        c.place.weather = rows.Int();
        c.place.tournament = rows.Int();
        c.used = rows.Int() != 0;
        credits.push_back(c);
    }
    return rows.Good() || Fail("cannot read the credits");
}

bool ServerDatabase::LoadCashAccounts(std::vector<CashPlatform::Account>& accounts)
{
    Statement rows(db, "SELECT * FROM cash_accounts ORDER BY rowid");
    while (rows.Next())
    {
        CashPlatform::Account a;
        a.nick = rows.Text();
        a.password = rows.Text();
        a.legacyPassword = rows.Text();
        a.balance = rows.Text();
        for (std::string& ante : a.antes)
            ante = rows.Text();
        a.topTime = rows.Int();
        a.topTimeFast = rows.Int();
        a.topTimeSlow = rows.Int();
        a.motd = rows.Text();
        a.depositUrl = rows.Text();
        a.locked = rows.Int() != 0;
        accounts.push_back(a);
    }
    if (!rows.Good())
        return Fail("cannot read the cash accounts");
    // Goes over the whole vector and not just the rows read above, so the caller should pass an
    // empty one: accounts already in it would have their matches appended again.
    for (CashPlatform::Account& a : accounts)
    {
        Statement matches(db, "SELECT * FROM cash_matches WHERE nick = ? ORDER BY position");
        matches.Bind(a.nick);
        while (matches.Next())
        {
            CashPlatform::Match m;
            // The nick and position columns are read only to move on to the id.
            matches.Text();
            matches.Int();
            m.id = matches.Text();
            m.state = matches.Text();
            m.ante = matches.Text();
            m.date = matches.Text();
            m.profit = matches.Text();
            m.ownStatus = matches.Text();
            m.opponentStatus = matches.Text();
            m.opponentNick = matches.Text();
            m.ownFirstTime = matches.Int();
            m.opponentFirstTime = matches.Int();
            m.ownTime = matches.Int();
            m.opponentTime = matches.Int();
            m.ownCrashes = matches.Int();
            m.opponentCrashes = matches.Int();
            m.data0 = matches.Text();
            m.data1 = matches.Text();
            a.matches.push_back(m);
        }
        if (!matches.Good())
            return Fail("cannot read the matches of " + a.nick);
        Statement game(db, "SELECT * FROM cash_open_games WHERE nick = ?");
        game.Bind(a.nick);
        // The nick is the primary key, so there is one row at most. Without one, Good still holds
        // and the account keeps the game it was constructed with.
        if (game.Next())
        {
            CashPlatform::OpenGame& g = a.game;
            game.Text();
            const int state = game.Int();
            // Checked before the cast, which would accept any number. Finished serves as the upper
            // bound, so a state added after it would be refused here until the bound is moved.
            if (state < 0 || state > static_cast<int>(CashPlatform::OpenGame::State::Finished))
                return Fail("the open game of " + a.nick + " has an unknown state");
            g.state = static_cast<CashPlatform::OpenGame::State>(state);
            g.hash = game.Int();
            // Held to 0 to 2, so a stored 7 reads as 2 and a -1 as 0; unlike an unknown state,
            // this does not fail the load.
            g.ante = std::clamp(game.Int(), 0, 2);
            g.opponentNick = game.Text();
            g.opponentData = game.Text();
            g.opponentBestTime = game.Int();
            g.answer = game.Text();
        }
        if (!game.Good())
            return Fail("cannot read the open game of " + a.nick);
    }
    return true;
}

bool ServerDatabase::LoadCashRaces(std::vector<CashPlatform::Race>& races)
{
    // hash is an INTEGER PRIMARY KEY and thus the rowid itself, so the races come in the order of
    // their hashes, not in that of their saving.
    Statement rows(db, "SELECT * FROM cash_races ORDER BY rowid");
    while (rows.Next())
    {
        CashPlatform::Race race;
        race.hash = rows.Int();
        race.data = rows.Text();
        race.bestTime = rows.Int();
        races.push_back(race);
    }
    return rows.Good() || Fail("cannot read the cash races");
}

} // namespace Fm3
