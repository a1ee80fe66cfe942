#include "tools/servers/ServerDatabase.h"

#include "RunTexts.h"

#include "engine/platform/TempDirectory.h"
#include "tools/servers/CashPlatform.h"
#include "tools/servers/GameServer.h"
#include "tools/servers/PasswordHash.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <fstream>
#include <sys/stat.h>
#include <thread>

using namespace Fm3;

namespace
{

// A database file in a folder of its own, and a game server and cash
// platform over it that can be started again as after a restart.
class ServerDatabaseTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = MakeTempDirectory("serverdatabase");
        ASSERT_FALSE(folder.empty());
        Restart();
    }

    // A fresh server and platform on the file, as a new process has them.
    void Restart()
    {
        server.reset();
        platform.reset();
        database = std::make_unique<ServerDatabase>();
        std::string error;
        ASSERT_TRUE(database->Open(folder + "/gameserver.sqlite", error)) << error;
        server = std::make_unique<GameServer>();
        platform = std::make_unique<CashPlatform>();
        ASSERT_TRUE(server->UseDatabase(database.get(), error)) << error;
        ASSERT_TRUE(platform->UseDatabase(database.get(), error)) << error;
        platform->SetAccountSource(
            [this](const std::string& nick, CashPlatform::Account& account)
            {
                const std::optional<GameServer::Account> found = server->FindAccount(nick);
                if (found)
                    account.password = found->password;
                return found.has_value();
            });
        session = 0;
    }

    // The reply to the commands after a login as Nova (the first batch gets
    // a session).
    std::string Ask(const std::vector<std::string>& commands)
    {
        const auto authorize = [&]
        {
            return BatchCodec::CommandLine("authorize", {{"clientedition", "full"},
                                                         {"nickname", "Nova"},
                                                         {"password", "novadigest"},
                                                         {"versionhash", "v"},
                                                         {"sessionid", std::to_string(session)},
                                                         {"timestamp", std::to_string(++timestamp)}});
        };
        if (session == 0)
        {
            const std::string reply = server->AnswerBody(BatchCodec::SignedBody({authorize()}));
            session = std::atoi(reply.substr(reply.rfind(';') + 1).c_str());
        }
        std::vector<std::string> lines = {authorize()};
        lines.insert(lines.end(), commands.begin(), commands.end());
        const std::string reply = server->AnswerBody(BatchCodec::SignedBody(lines));
        const std::string accepted = "authorize;0\n";
        EXPECT_EQ(reply.compare(0, accepted.size(), accepted), 0) << reply;
        return reply.substr(std::min(reply.size(), accepted.size()));
    }

    std::string Cash(const std::string& line)
    {
        bool drop = false;
        return platform->Handle(1, line, drop).at(0);
    }

    static std::string Line(const std::string& name, const BatchCodec::Pairs& parameters)
    {
        return BatchCodec::CommandLine(name, parameters);
    }

    // A second connection's triggers make every write of the table fail
    // (on), or let them through again (off), as a full disk or a broken
    // file would.
    void Refuse(const std::string& table, bool on)
    {
        sqlite3* other = nullptr;
        ASSERT_EQ(sqlite3_open((folder + "/gameserver.sqlite").c_str(), &other), SQLITE_OK);
        std::string sql;
        for (const char* change : {"INSERT", "UPDATE", "DELETE"})
        {
            const std::string trigger = "refuse_" + table + "_" + change;
            sql += on ? "CREATE TRIGGER " + trigger + " BEFORE " + change + " ON " + table +
                            " BEGIN SELECT RAISE(ABORT, 'disk full'); END;"
                      : "DROP TRIGGER " + trigger + ";";
        }
        EXPECT_EQ(sqlite3_exec(other, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(other);
        sqlite3_close(other);
    }

    std::string folder;
    std::unique_ptr<ServerDatabase> database;
    std::unique_ptr<GameServer> server;
    std::unique_ptr<CashPlatform> platform;
    int session = 0;
    int timestamp = 0;
};

} // namespace

// Accounts, friends, runs with their checks, tournaments and the credits
// given out are all there again after a restart: a run announced before it
// is sent after, a credit is not given twice, the ranking is the same.
TEST_F(ServerDatabaseTest, TheGameServersStateOutlivesARestart)
{
    const std::string registration = BatchCodec::SignedBody(
        {Line("register", {{"nick", "Nova"}, {"pass", "novadigest"}, {"email", "nova@example.org"},
                           {"firstname", "No"}, {"lastname", "Va"}, {"birthyear", "1990"}, {"fk_country", "3"},
                           {"zipcode", "1234"}, {"male", "0"}, {"location", "2"}})});
    ASSERT_EQ(server->AnswerBody(registration), "register;0\n");
    GameServer::Account rival;
    rival.nickname = "Rival";
    server->AddAccount(rival);
    server->AddRun(GameServer::Run{"Rival", {7, 3, -1}, 40000, 5, "rival-data", 0, ""});
    server->AddTournament(GameServer::Tournament{4, "cup", "Cup", true, 7, 4});
    EXPECT_EQ(Ask({Line("setfriend", {{"nick", "Rival"}, {"active", "1"}}),
                   Line("newgame", {{"trackid", "7"}, {"weatherid", "3"}}),
                   Line("newgame", {{"trackid", "7"}, {"weatherid", "3"}})}),
              "setfriend;0\nnewgame;0;1000;3600000\nnewgame;0;1001;3600000\n");
    EXPECT_EQ(Ask({Line("sendgame", {{"credit", "1000"},
                                     {"time", "38000"},
                                     {"data", ServerTesting::SentRun("Nova", 38000, 1000, {7, 3})}}),
                   Line("setcheckedgame", {{"track", "7"},
                                           {"weather", "3"},
                                           {"nick", "Rival"},
                                           {"credit", "5"},
                                           {"level", "2"},
                                           {"comment", "finaltime ok"}})}),
              "sendgame;0;B1000;1;Run of 0:38.000 stored\nsetcheckedgame;0\n");

    Restart();
    const std::optional<GameServer::Account> nova = server->FindAccount("Nova");
    ASSERT_TRUE(nova);
    EXPECT_EQ(nova->email, "nova@example.org");
    EXPECT_EQ(nova->country, 3);
    EXPECT_EQ(nova->location, 2);
    EXPECT_EQ(nova->friends, std::vector<std::string>{"Rival"});
    const std::vector<GameServer::Run> runs = server->GetRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].level, 2);
    EXPECT_EQ(runs[0].comment, "finaltime ok");
    EXPECT_EQ(runs[1].data, ServerTesting::SentRun("Nova", 38000, 1000, {7, 3}));
    // Registered again, the nickname is taken; the stored password opens it.
    EXPECT_EQ(server->AnswerBody(registration), "register;17;Nickname taken\n");
    EXPECT_EQ(Ask({Line("getranking", {{"trackid", "7"}, {"weatherid", "3"}, {"maxquantity", "5"}}),
                   Line("sendgame", {{"credit", "1001"},
                                     {"time", "39000"},
                                     {"data", ServerTesting::SentRun("Nova", 39000, 1001, {7, 3})}}),
                   Line("sendgame", {{"credit", "1000"}, {"time", "1"}, {"data", "again"}})}),
              "getranking;0;1,Nova,38000,100.00,3;1,Nova,38000,100.00,3,2,Rival,40000,105.26,1\n"
              "sendgame;0;B1001;1;Run of 0:39.000 stored\nsendgame;13;Invalid credit\n");
    EXPECT_EQ(Ask({Line("newgame", {{"tournamentid", "4"}})}), "newgame;0;1002;3600000\n");
}

// The cash platform's accounts with their matches and balances, and the
// races waiting for validation, are kept: a race given out but not judged
// before the restart waits again; a judged one is gone.
TEST_F(ServerDatabaseTest, TheCashPlatformsAccountsMatchesAndRacesOutliveARestart)
{
    GameServer::Account nova;
    nova.nickname = "Nova";
    nova.password = "novadigest";
    server->AddAccount(nova);
    platform->AddOpponent({"Rival", "theirs", 61000, ""});
    platform->KeepOpponents(true);
    ASSERT_EQ(Cash("command=login&nick=Nova&password=novadigest&edition=full").substr(0, 12), "1errorcode=0");
    for (const char* time : {"60000", "70000"})
    {
        Cash("command=acquiregame&ante=1&mode=0&acquireid=1");
        ASSERT_EQ(Cash("command=confirmgame").substr(0, 12), "1errorcode=0");
        ASSERT_EQ(Cash(ServerTesting::ProvenResult(
                      std::string("command=finishedrace&finished=1&crashes=1&time=") + time, "Nova",
                      time[0] == '6' ? 1001 : 1002)),
                  std::string("1errorcode=0&message=You ") + (time[0] == '6' ? "won." : "lost."));
    }
    Cash("command=vallogin&trackid=18&weatherid=3&physicsversion=1");
    ASSERT_EQ(Cash("command=valgetrace"),
              "1errorcode=0&hash=1001&data=" +
                  BatchCodec::Escape(ServerTesting::CashRun("Nova", 60000, true, 1001)) + "&besttime=60000");
    ASSERT_EQ(Cash("command=valsetrace&isvalid=1&comment=ok"), "1errorcode=0");
    ASSERT_EQ(Cash("command=valgetrace"),
              "1errorcode=0&hash=1002&data=" +
                  BatchCodec::Escape(ServerTesting::CashRun("Nova", 70000, true, 1002)) + "&besttime=70000");

    Restart();
    CashPlatform::Account account;
    ASSERT_TRUE(platform->GetAccount("Nova", account));
    ASSERT_EQ(account.matches.size(), 2u);
    EXPECT_EQ(account.matches[0].id, "1002");
    EXPECT_EQ(account.matches[0].state, "lost");
    EXPECT_EQ(account.matches[1].profit, "2.00");
    EXPECT_EQ(account.matches[1].ownCrashes, 1);
    EXPECT_EQ(account.matches[1].data1, "theirs");
    Cash("command=vallogin&trackid=18&weatherid=3&physicsversion=1");
    EXPECT_EQ(Cash("command=valgetrace"),
              "1errorcode=0&hash=1002&data=" +
                  BatchCodec::Escape(ServerTesting::CashRun("Nova", 70000, true, 1002)) + "&besttime=70000");
    // The next game's hash follows the stored ones.
    platform->AddOpponent({"Rival", "theirs", 61000, ""});
    ASSERT_EQ(Cash("command=login&nick=Nova&password=novadigest&edition=full").substr(0, 12), "1errorcode=0");
    Cash("command=acquiregame&ante=0&mode=0&acquireid=2");
    EXPECT_EQ(Cash("command=confirmgame").substr(0, 22), "1errorcode=0&hash=1003");
}

// A change the database does not take (a full disk, a broken file: here
// triggers of a second connection refuse the table's writes) is answered as
// the server's fault, 8, and leaves the server as it was: the registration
// can be sent again, the friend is not added, no credit is given, a run and
// its credit are not taken and the credit stays good, a check is not
// recorded. Once the database takes writes again, each goes through.
// A game confirmed before a restart takes its result after it, once the
// player has logged in again; the stake moves and the next game's hash
// follows the open one's.
TEST_F(ServerDatabaseTest, AConfirmedCashGameTakesItsResultAfterARestart)
{
    ASSERT_EQ(server->AnswerBody(BatchCodec::SignedBody(
                  {Line("register", {{"nick", "Nova"}, {"pass", "novadigest"}, {"email", "nova@example.org"},
                                     {"firstname", "No"}, {"lastname", "Va"}, {"birthyear", "1990"},
                                     {"fk_country", "3"}, {"zipcode", "1234"}, {"male", "0"}, {"location", "2"}})})),
              "register;0\n");
    const std::string login = "command=login&nick=Nova&password=novadigest&edition=full";
    const std::string finished =
        ServerTesting::ProvenResult("command=finishedrace&finished=1&time=60000&crashes=0", "Nova", 1001);
    ASSERT_EQ(Cash(login).substr(0, 12), "1errorcode=0");
    platform->AddOpponent({"Rival", "theirs", 61000, ""});
    Cash("command=acquiregame&ante=1&mode=0&acquireid=1");
    ASSERT_EQ(Cash("command=confirmgame").substr(0, 22), "1errorcode=0&hash=1001");

    Restart();
    EXPECT_EQ(Cash(finished), "1errorcode=1&errormessage=no game confirmed");
    ASSERT_EQ(Cash(login).substr(0, 12), "1errorcode=0");
    EXPECT_EQ(Cash(finished), "1errorcode=0&message=You won.");

    // Its answer, lost, is given again after the next restart, and counts
    // once.
    Restart();
    ASSERT_EQ(Cash(login).substr(0, 12), "1errorcode=0");
    EXPECT_EQ(Cash(finished), "1errorcode=0&message=You won.");
    CashPlatform::Account account;
    ASSERT_TRUE(platform->GetAccount("Nova", account));
    ASSERT_EQ(account.matches.size(), 1u);
    EXPECT_EQ(account.matches[0].id, "1001");
    EXPECT_EQ(account.matches[0].state, "won");
    EXPECT_EQ(account.balance, "22.00");
    EXPECT_EQ(account.topTime, 60000);
    platform->AddOpponent({"Rival", "theirs", 61000, ""});
    Cash("command=acquiregame&ante=0&mode=0&acquireid=2");
    EXPECT_EQ(Cash("command=confirmgame").substr(0, 22), "1errorcode=0&hash=1002");
}

TEST_F(ServerDatabaseTest, AChangeTheDatabaseDoesNotTakeIsAnsweredAsAServerErrorAndChangesNothing)
{
    GameServer::Account nova;
    nova.nickname = "Nova";
    nova.password = "novadigest";
    ASSERT_TRUE(server->AddAccount(nova));
    GameServer::Account rival;
    rival.nickname = "Rival";
    ASSERT_TRUE(server->AddAccount(rival));
    ASSERT_TRUE(server->AddRun(GameServer::Run{"Rival", {7, 3, -1}, 40000, 5, "rival-data", 0, ""}));
    ASSERT_EQ(Ask({Line("newgame", {{"trackid", "7"}, {"weatherid", "3"}})}), "newgame;0;1000;3600000\n");

    const std::string fault = ";8;Server error: the change could not be stored\n";
    const std::string registration = BatchCodec::SignedBody(
        {Line("register", {{"nick", "Vega"}, {"pass", "vegadigest"}, {"email", "vega@example.org"},
                           {"firstname", "Ve"}, {"lastname", "Ga"}, {"birthyear", "1991"}, {"fk_country", "3"},
                           {"zipcode", "1234"}})});
    const std::string friendLine = Line("setfriend", {{"nick", "Rival"}, {"active", "1"}});
    const std::string newGame = Line("newgame", {{"trackid", "7"}, {"weatherid", "3"}});
    const std::string sendGame =
        Line("sendgame", {{"credit", "1000"},
                          {"time", "38000"},
                          {"data", ServerTesting::SentRun("Nova", 38000, 1000, {7, 3})}});
    const std::string check = Line("setcheckedgame", {{"track", "7"}, {"weather", "3"}, {"nick", "Rival"},
                                                      {"credit", "5"}, {"level", "-1"}, {"comment", "bad"}});
    struct Case
    {
        const char* table;
        std::string command;
        std::string accepted;
    };
    const Case cases[] = {
        {"accounts", friendLine, "setfriend;0\n"},
        {"credits", newGame, "newgame;0;1001;3600000\n"},
        // The used credit is refused after the run was written: neither stays.
        {"credits", sendGame, ""},
        {"runs", sendGame, "sendgame;0;B1000;1;Run of 0:38.000 stored\n"},
        {"runs", check, "setcheckedgame;0\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.table + (" " + c.command));
        Refuse(c.table, true);
        EXPECT_EQ(Ask({c.command}), BatchCodec::CommandName(c.command) + fault);
        Refuse(c.table, false);
        if (!c.accepted.empty())
        {
            EXPECT_EQ(Ask({c.command}), c.accepted);
        }
    }
    Refuse("accounts", true);
    EXPECT_EQ(server->AnswerBody(registration), "register" + fault);
    // A registration comes without a login: its own language is the answer's.
    const std::string german = BatchCodec::SignedBody(
        {Line("register", {{"nick", "Vega"}, {"pass", "vegadigest"}, {"email", "vega@example.org"},
                           {"firstname", "Ve"}, {"lastname", "Ga"}, {"birthyear", "1991"}, {"fk_country", "3"},
                           {"zipcode", "1234"}, {"language", "de"}})});
    EXPECT_EQ(server->AnswerBody(german), "register;8;Serverfehler: Die Änderung konnte nicht gespeichert werden.\n");
    EXPECT_FALSE(server->FindAccount("Vega"));
    GameServer::Account late;
    late.nickname = "Late";
    EXPECT_FALSE(server->AddAccount(late));
    Refuse("accounts", false);
    EXPECT_EQ(server->AnswerBody(registration), "register;0\n");

    // What was answered with success is all there after a restart, and only that.
    Restart();
    ASSERT_TRUE(server->FindAccount("Vega"));
    EXPECT_EQ(server->FindAccount("Nova")->friends, std::vector<std::string>{"Rival"});
    const std::vector<GameServer::Run> runs = server->GetRuns();
    ASSERT_EQ(runs.size(), 2u);
    EXPECT_EQ(runs[0].level, -1);
    EXPECT_EQ(runs[1].data, ServerTesting::SentRun("Nova", 38000, 1000, {7, 3}));
    EXPECT_EQ(Ask({newGame}), "newgame;0;1002;3600000\n");
}

// The cash platform answers a change its database does not take with an
// error and keeps its state: the login of an account new to it can be tried
// again; a finished game whose match or race to validate is not stored
// keeps the game confirmed, so its result can be sent again and counts
// once; a verdict not stored keeps the race given out.
TEST_F(ServerDatabaseTest, TheCashPlatformAnswersAChangeItsDatabaseDoesNotTakeWithAnErrorAndChangesNothing)
{
    GameServer::Account nova;
    nova.nickname = "Nova";
    nova.password = "novadigest";
    server->AddAccount(nova);
    platform->AddOpponent({"Rival", "theirs", 61000, ""});
    const std::string fault = "1errorcode=1&errormessage=Server error: the change could not be stored";
    const std::string login = "command=login&nick=Nova&password=novadigest&edition=full";
    Refuse("cash_accounts", true);
    EXPECT_EQ(Cash(login), fault);
    EXPECT_EQ(Cash(login + "&language=de"),
              "1errorcode=1&errormessage=Serverfehler: Die Änderung konnte nicht gespeichert werden.");
    Refuse("cash_accounts", false);
    ASSERT_EQ(Cash(login).substr(0, 12), "1errorcode=0");
    Cash("command=acquiregame&ante=1&mode=0&acquireid=1");
    ASSERT_EQ(Cash("command=confirmgame").substr(0, 12), "1errorcode=0");
    const std::string finished =
        ServerTesting::ProvenResult("command=finishedrace&finished=1&crashes=0&time=60000", "Nova", 1001);
    for (const char* table : {"cash_accounts", "cash_matches", "cash_races"})
    {
        SCOPED_TRACE(table);
        Refuse(table, true);
        EXPECT_EQ(Cash(finished), fault);
        Refuse(table, false);
    }
    ASSERT_EQ(Cash(finished), "1errorcode=0&message=You won.");
    Cash("command=vallogin&trackid=18&weatherid=3&physicsversion=1");
    ASSERT_EQ(Cash("command=valgetrace"),
              "1errorcode=0&hash=1001&data=" +
                  BatchCodec::Escape(ServerTesting::CashRun("Nova", 60000, true, 1001)) + "&besttime=60000");
    Refuse("cash_races", true);
    EXPECT_EQ(Cash("command=valsetrace&isvalid=1&comment=ok"), fault);
    Refuse("cash_races", false);
    EXPECT_EQ(Cash("command=valsetrace&isvalid=1&comment=ok"), "1errorcode=0");
    EXPECT_EQ(platform->GetVerdicts().size(), 1u);

    Restart();
    CashPlatform::Account account;
    ASSERT_TRUE(platform->GetAccount("Nova", account));
    ASSERT_EQ(account.matches.size(), 1u);
    EXPECT_EQ(account.matches[0].state, "won");
    Cash("command=vallogin&trackid=18&weatherid=3&physicsversion=1");
    EXPECT_EQ(Cash("command=valgetrace"), "1errorcode=1000&errormessage=nothing to validate");
}

// Another process reading the file (a database shell in a transaction)
// keeps a change from committing past the busy timeout: the change is rolled
// back and answered as a server error, on the game server and the cash
// platform alike, and once the reader is gone every change goes through
// again (the failed one too) and outlives a restart.
TEST_F(ServerDatabaseTest, AChangeThatCannotCommitUnderAnotherReaderIsRolledBackAndTheServerGoesOn)
{
    GameServer::Account nova;
    nova.nickname = "Nova";
    nova.password = "novadigest";
    ASSERT_TRUE(server->AddAccount(nova));
    platform->AddOpponent({"Rival", "theirs", 61000, ""});
    ASSERT_EQ(Ask({Line("newgame", {{"trackid", "7"}, {"weatherid", "3"}})}), "newgame;0;1000;3600000\n");
    ASSERT_EQ(Cash("command=login&nick=Nova&password=novadigest&edition=full").substr(0, 12), "1errorcode=0");
    Cash("command=acquiregame&ante=1&mode=0&acquireid=1");
    ASSERT_EQ(Cash("command=confirmgame").substr(0, 12), "1errorcode=0");
    database->SetBusyTimeout(100);

    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/gameserver.sqlite").c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM runs;", nullptr, nullptr, nullptr), SQLITE_OK);
    const std::string sendGame =
        Line("sendgame", {{"credit", "1000"},
                          {"time", "38000"},
                          {"data", ServerTesting::SentRun("Nova", 38000, 1000, {7, 3})}});
    const std::string registration = BatchCodec::SignedBody(
        {Line("register", {{"nick", "Bob"}, {"pass", "bobdigest"}, {"email", "bob@example.org"},
                           {"firstname", "Bo"}, {"lastname", "B"}, {"birthyear", "1991"}, {"fk_country", "3"},
                           {"zipcode", "1234"}})});
    const std::string finished =
        ServerTesting::ProvenResult("command=finishedrace&finished=1&crashes=0&time=60000", "Nova", 1001);
    EXPECT_EQ(Ask({sendGame}), "sendgame;8;Server error: the change could not be stored\n");
    EXPECT_EQ(server->AnswerBody(registration), "register;8;Server error: the change could not be stored\n");
    EXPECT_EQ(Cash(finished), "1errorcode=1&errormessage=Server error: the change could not be stored");
    EXPECT_NE(database->GetLastError().find("locked"), std::string::npos) << database->GetLastError();
    EXPECT_TRUE(server->GetRuns().empty());
    EXPECT_FALSE(server->FindAccount("Bob"));
    ASSERT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(reader);

    EXPECT_EQ(Ask({sendGame}), "sendgame;0;B1000;1;Run of 0:38.000 stored\n");
    EXPECT_EQ(server->AnswerBody(registration), "register;0\n");
    EXPECT_EQ(Cash(finished), "1errorcode=0&message=You won.");

    Restart();
    EXPECT_TRUE(server->FindAccount("Bob"));
    ASSERT_EQ(server->GetRuns().size(), 1u);
    EXPECT_EQ(server->GetRuns()[0].data, ServerTesting::SentRun("Nova", 38000, 1000, {7, 3}));
    CashPlatform::Account account;
    ASSERT_TRUE(platform->GetAccount("Nova", account));
    EXPECT_EQ(account.matches.size(), 1u);
}

TEST_F(ServerDatabaseTest, AFileThatCannotBeOpenedOrIsNoDatabaseIsRefusedWithItsReason)
{
    ServerDatabase other;
    std::string error;
    EXPECT_FALSE(other.Open(folder + "/missing/gameserver.sqlite", error));
    EXPECT_NE(error.find("missing/gameserver.sqlite"), std::string::npos) << error;
    std::ofstream(folder + "/text.sqlite") << "not a database, only some text that is long enough to be read\n";
    error.clear();
    EXPECT_FALSE(other.Open(folder + "/text.sqlite", error));
    EXPECT_NE(error.find("text.sqlite"), std::string::npos) << error;
    EXPECT_FALSE(other.IsOpen());
}

// A database an older server wrote (its accounts without the e-mail choice)
// is taken as it is: its accounts keep their data, ask for no e-mails, and
// store a choice from then on.
TEST_F(ServerDatabaseTest, AnOlderDatabaseGetsTheAccountsEmailChoice)
{
    const std::string path = folder + "/older.sqlite";
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "CREATE TABLE accounts (nickname TEXT PRIMARY KEY, password TEXT, password_legacy TEXT,"
                           " legacy INTEGER, email TEXT, first_name TEXT, last_name TEXT, birth_date TEXT,"
                           " male INTEGER, country INTEGER, zip_code TEXT, location INTEGER, friends TEXT);"
                           "INSERT INTO accounts VALUES ('Old', 'od', '', 0, 'o@x.org', 'Ol', 'Da', '1970-01-01',"
                           " 1, 2, '1234', 1, '');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE(start);
        ServerDatabase older;
        std::string error;
        ASSERT_TRUE(older.Open(path, error)) << error;
        std::vector<GameServer::Account> accounts;
        ASSERT_TRUE(older.LoadAccounts(accounts));
        ASSERT_EQ(accounts.size(), 1u);
        EXPECT_EQ(accounts[0].email, "o@x.org");
        EXPECT_EQ(accounts[0].info, start == 0 ? 0 : 4);
        accounts[0].info = 4;
        ASSERT_TRUE(older.SaveAccount(accounts[0]));
    }
}

// A database an older server wrote, open to every reader, with the
// passwords as the clients sent them: at the first start the file is its
// owner's alone and holds salted hashes, each its own, and the same digests
// log in on both servers.
TEST_F(ServerDatabaseTest, AnOlderDatabasesPlainPasswordsAreHashedAndTheFileIsTheOwners)
{
    const std::string path = folder + "/gameserver.sqlite";
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(raw,
                           "INSERT INTO accounts (nickname, password, password_legacy, legacy, country, friends)"
                           " VALUES ('Nova', 'novadigest', 'oldnova', 0, 1, ''),"
                           " ('Twin', 'novadigest', '', 0, 1, ''), ('Lock', '', '', 0, 1, '');"
                           "INSERT INTO cash_accounts (nick, password, legacy_password, balance) VALUES"
                           " ('Nova', 'novadigest', 'oldnova', '20.00');",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(raw);
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    Restart();
    ASSERT_FALSE(HasFatalFailure());

    struct stat status{};
    ASSERT_EQ(::stat(path.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    ASSERT_EQ(sqlite3_open(path.c_str(), &raw), SQLITE_OK);
    std::vector<std::string> stored;
    sqlite3_stmt* rows = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(raw,
                                 "SELECT password FROM accounts UNION ALL SELECT password_legacy FROM accounts"
                                 " UNION ALL SELECT password FROM cash_accounts UNION ALL"
                                 " SELECT legacy_password FROM cash_accounts",
                                 -1, &rows, nullptr),
              SQLITE_OK);
    while (sqlite3_step(rows) == SQLITE_ROW)
        stored.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(rows, 0)));
    sqlite3_finalize(rows);
    sqlite3_close(raw);
    ASSERT_EQ(stored.size(), 8u);
    for (const std::string& text : stored)
    {
        EXPECT_EQ(text.find("novadigest"), std::string::npos);
        EXPECT_EQ(text.find("oldnova"), std::string::npos);
        EXPECT_TRUE(text.empty() || PasswordHash::IsStored(text)) << text;
    }
    EXPECT_NE(stored[0], stored[1]) << "two accounts of one digest store the same text";
    EXPECT_EQ(stored[2], "") << "an account no password opens stays so";

    EXPECT_EQ(Ask({Line("getregisterdata", {})}).substr(0, 17), "getregisterdata;0");
    EXPECT_EQ(Cash("command=login&nick=Nova&password=novadigest&edition=demo").substr(0, 12), "1errorcode=0");
    EXPECT_EQ(Cash("command=login&nick=Nova&password=oldnova&edition=demo").substr(0, 14), "1errorcode=100");
    platform->SetLegacyEditions({"old"});
    EXPECT_EQ(Cash("command=login&nick=Nova&password=oldnova&edition=old").substr(0, 12), "1errorcode=0");
}

// Another process holds the file, so that a player's run waits for it up
// to the busy timeout: another player's ranking is answered meanwhile,
// before the run's answer.
TEST_F(ServerDatabaseTest, ARankingWaitsForNoWriteHeldUpByAnotherProcess)
{
    for (const char* nickname : {"Nova", "Other"})
    {
        GameServer::Account account;
        account.nickname = nickname;
        account.password = std::string(nickname) == "Nova" ? "novadigest" : "otherdigest";
        ASSERT_TRUE(server->AddAccount(account));
    }
    ASSERT_EQ(Ask({Line("newgame", {{"trackid", "7"}, {"weatherid", "3"}})}), "newgame;0;1000;3600000\n");
    const auto other = [&](int id, int stamp, const std::vector<std::string>& commands)
    {
        std::vector<std::string> lines = {Line("authorize", {{"nickname", "Other"},
                                                             {"password", "otherdigest"},
                                                             {"sessionid", std::to_string(id)},
                                                             {"timestamp", std::to_string(stamp)}})};
        lines.insert(lines.end(), commands.begin(), commands.end());
        return server->AnswerBody(BatchCodec::SignedBody(lines));
    };
    const std::string fresh = other(0, 1, {});
    const int otherSession = std::atoi(fresh.substr(fresh.rfind(';') + 1).c_str());
    ASSERT_EQ(other(otherSession, 2, {}), "authorize;0\n");

    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/gameserver.sqlite").c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM runs;", nullptr, nullptr, nullptr), SQLITE_OK);
    std::atomic<bool> answered{false};
    std::string sent;
    std::thread sender(
        [&]
        {
            sent = Ask({Line("sendgame", {{"credit", "1000"},
                                          {"time", "38000"},
                                          {"data", ServerTesting::SentRun("Nova", 38000, 1000, {7, 3})}})});
            answered = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_EQ(other(otherSession, 3, {Line("getranking", {{"trackid", "7"}, {"weatherid", "3"}})}),
              "authorize;0\ngetranking;0;;\n");
    EXPECT_FALSE(answered) << "the ranking waited for the run's write";
    ASSERT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(reader);
    sender.join();
    EXPECT_EQ(sent.substr(0, 9), "sendgame;");
}

// Both servers fail their writes at once, each from a thread of its own,
// and each reads the reason of a failed write while the other's fails: a
// file that refuses every write, and one that another process holds locked
// past the busy timeout.
TEST_F(ServerDatabaseTest, BothServersFailingWritesAtOnceEachAnswerTheServersFault)
{
    GameServer::Account nova;
    nova.nickname = "Nova";
    nova.password = "novadigest";
    ASSERT_TRUE(server->AddAccount(nova));
    database->SetBusyTimeout(20);
    const struct
    {
        const char* fault;
        const char* reason;
    } faults[] = {{"refused", "disk full"}, {"locked", "locked"}};
    int round = 0;
    for (const auto& f : faults)
    {
        SCOPED_TRACE(f.fault);
        sqlite3* holder = nullptr;
        if (std::string(f.fault) == "refused")
        {
            Refuse("accounts", true);
            Refuse("cash_accounts", true);
        }
        else
        {
            ASSERT_EQ(sqlite3_open((folder + "/gameserver.sqlite").c_str(), &holder), SQLITE_OK);
            ASSERT_EQ(sqlite3_exec(holder, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
        }
        constexpr int Rounds = 10;
        std::atomic<int> refused{0};
        std::thread game(
            [&]
            {
                for (int i = 0; i < Rounds; ++i)
                {
                    GameServer::Account account;
                    account.nickname = "Game" + std::to_string(round * Rounds + i);
                    refused += server->AddAccount(account) ? 0 : 1;
                }
            });
        std::thread cash(
            [&]
            {
                for (int i = 0; i < Rounds; ++i)
                {
                    bool drop = false;
                    const std::string answer =
                        platform
                            ->Handle(100 + static_cast<CashPlatform::Session>(round * Rounds + i),
                                     "command=login&nick=Nova&password=novadigest&edition=full", drop)
                            .at(0);
                    refused += answer.find("could not be stored") != std::string::npos ? 1 : 0;
                }
            });
        game.join();
        cash.join();
        EXPECT_EQ(refused.load(), 2 * Rounds);
        EXPECT_NE(database->GetLastError().find(f.reason), std::string::npos) << database->GetLastError();
        if (holder)
        {
            EXPECT_EQ(sqlite3_exec(holder, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
            sqlite3_close(holder);
        }
        else
        {
            Refuse("accounts", false);
            Refuse("cash_accounts", false);
        }
        ++round;
    }
    // The file takes writes again, and none of the refused ones was kept.
    EXPECT_EQ(Cash("command=login&nick=Nova&password=novadigest&edition=full").substr(0, 12), "1errorcode=0");
    Restart();
    EXPECT_FALSE(server->FindAccount("Game0"));
    CashPlatform::Account stored;
    EXPECT_TRUE(platform->GetAccount("Nova", stored));
}

// The game server and the cash platform write from threads of their own
// through the one connection: each change is a transaction of its own, none
// begun inside another's, and every row is there afterwards.
TEST_F(ServerDatabaseTest, ChangesFromTwoThreadsAreEachWholeAndNoneFails)
{
    constexpr int PerThread = 200;
    std::atomic<int> failed{0};
    std::thread games(
        [&]
        {
            for (int i = 0; i < PerThread; ++i)
            {
                GameServer::Account account;
                account.nickname = "Game" + std::to_string(i);
                if (!database->SaveAccount(account))
                    ++failed;
            }
        });
    std::thread cash(
        [&]
        {
            for (int i = 0; i < PerThread; ++i)
            {
                CashPlatform::Account account;
                account.nick = "Cash" + std::to_string(i);
                if (!database->SaveCashAccount(account))
                    ++failed;
            }
        });
    games.join();
    cash.join();
    EXPECT_EQ(failed.load(), 0) << database->GetLastError();
    std::vector<GameServer::Account> accounts;
    std::vector<CashPlatform::Account> cashAccounts;
    ASSERT_TRUE(database->LoadAccounts(accounts));
    ASSERT_TRUE(database->LoadCashAccounts(cashAccounts));
    EXPECT_EQ(accounts.size(), static_cast<std::size_t>(PerThread));
    EXPECT_EQ(cashAccounts.size(), static_cast<std::size_t>(PerThread));
}
