#pragma once

#include "tools/servers/CashPlatform.h"
#include "tools/servers/GameServer.h"

#include <functional>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace Fm3
{

// The game server's and the cash platform's lasting state in one SQLite
// database file: the game server's accounts, runs (whose best ones make the
// rankings), tournaments and issued credits, and the cash platform's
// accounts with their matches and open games and the races waiting for
// validation. Every
// change is written at once, in a transaction of its own that takes the
// write lock before it writes, so a server ended at any moment starts again
// with all it had answered; a change that cannot be committed (another
// process holding the file past the busy timeout, a full disk) is rolled
// back and reported, and the next one starts afresh. The game server and
// the cash platform change it from their own threads: one change runs at a
// time, each in a transaction of its own. Opening and loading are not
// thread-safe: they come before the servers serve.
class ServerDatabase
{
public:
    struct Credit
    {
        int credit = 0;
        std::string nickname;
        GameServer::Place place;
        bool used = false;
    };

    ServerDatabase() = default;
    ~ServerDatabase();
    ServerDatabase(const ServerDatabase&) = delete;
    ServerDatabase& operator=(const ServerDatabase&) = delete;

    // Opens or creates the file, readable by its owner only, and its tables
    // (those of an earlier server's file brought up to date: an account it
    // stored with the old locked marker for a password is locked, and the
    // passwords it stored as the clients sent them are hashed); false with
    // the reason.
    bool Open(const std::string& path, std::string& error);
    void Close();
    bool IsOpen() const { return db != nullptr; }
    // How long a change waits for another process's lock on the file
    // before it fails (2 s after Open).
    void SetBusyTimeout(int milliseconds);
    // The reason of the last failed write; empty while none failed. Either
    // server's thread may ask while the other's change fails.
    std::string GetLastError() const;

    // Each Save replaces the stored row of the same key (nickname; player,
    // place and credit; tournament id; credit; cash nickname; race hash).
    bool SaveAccount(const GameServer::Account& account);
    bool SaveRun(const GameServer::Run& run);
    bool SaveTournament(const GameServer::Tournament& tournament);
    bool SaveCredit(const Credit& credit);
    // A run sent with its credit, now used: both rows or neither.
    bool SaveSentRun(const GameServer::Run& run, const Credit& credit);
    bool SaveCashAccount(const CashPlatform::Account& account);
    bool SaveCashRace(const CashPlatform::Race& race);
    // A finished cash game: the account with its new match and, for a
    // finished run, the race that waits for validation, and the opponent's
    // account when it has one here; all or none.
    bool SaveCashGame(const CashPlatform::Account& account, const CashPlatform::Race* race,
                      const CashPlatform::Account* opponent = nullptr);
    bool RemoveCashRace(int hash);

    // In the order they were first saved; false when the file cannot be read.
    bool LoadAccounts(std::vector<GameServer::Account>& accounts);
    bool LoadRuns(std::vector<GameServer::Run>& runs);
    bool LoadTournaments(std::vector<GameServer::Tournament>& tournaments);
    bool LoadCredits(std::vector<Credit>& credits);
    bool LoadCashAccounts(std::vector<CashPlatform::Account>& accounts);
    bool LoadCashRaces(std::vector<CashPlatform::Race>& races);

private:
    bool Execute(const std::string& sql);
    // Brings the tables of a file an earlier server wrote up to date.
    bool Migrate();
    // Locks the accounts stored with the old marker for a password.
    bool LockOldMarker();
    // Hashes the passwords stored as the clients sent them.
    bool HashPlainPasswords();
    // Runs the writes of rows in one transaction: all of them or none.
    bool Change(const std::function<bool()>& rows);
    // The rows of one change, inside the caller's transaction.
    bool SaveAccountRow(const GameServer::Account& account);
    bool SaveRunRow(const GameServer::Run& run);
    bool SaveCreditRow(const Credit& credit);
    bool SaveCashAccountRows(const CashPlatform::Account& account);
    bool SaveCashRaceRow(const CashPlatform::Race& race);
    bool Fail(const std::string& what);

    // Sets the reason of the last failed write.
    void SetLastError(const std::string& reason);

    sqlite3* db = nullptr;
    mutable std::mutex errorLock;
    std::string lastError;
    // Held for the whole of a change: the one connection's transaction is
    // that change's alone.
    std::mutex changing;
};

} // namespace Fm3
