// The gameserver program as a hostile local client meets it: a seeded
// pilot's account, impossible results, the operator's validation commands
// asked by a player and nicknames of bad text, each over the road a client
// takes (the batch port, the multiplexer's TCP and HTTP roads).
#include "GameServerProgram.h"
#include "RunTexts.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>


// The pilots of the seed and of a database an earlier server wrote with its
// old marker for a locked password: no password logs in as one of them, on
// the batch road nor on either cash road, and nobody takes one's nickname.
TEST_F(GameServerProgramTest, NoPasswordLogsInAsAPilot)
{
    std::filesystem::create_directories(folder + "/data");
    sqlite3* old = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/data/gameserver.sqlite").c_str(), &old), SQLITE_OK);
    // The tables as the earlier server made them.
    ASSERT_EQ(
        sqlite3_exec(old,
                     "CREATE TABLE accounts (nickname TEXT PRIMARY KEY, password TEXT, password_legacy TEXT,"
                     " legacy INTEGER, email TEXT, first_name TEXT, last_name TEXT, birth_date TEXT,"
                     " male INTEGER, country INTEGER, zip_code TEXT, location INTEGER, friends TEXT);"
                     "INSERT INTO accounts VALUES ('Avalanche', '!locked', '!locked', 0, 'a@example.org',"
                     " 'F', 'L', '1980-01-01', 1, 1, '1000', 0, '');"
                     "CREATE TABLE cash_accounts (nick TEXT PRIMARY KEY, password TEXT, legacy_password TEXT,"
                     " balance TEXT, ante0 TEXT, ante1 TEXT, ante2 TEXT, top_time INTEGER,"
                     " top_time_fast INTEGER, top_time_slow INTEGER, motd TEXT, deposit_url TEXT);"
                     "INSERT INTO cash_accounts VALUES ('Avalanche', '!locked', '!locked', '20.00', '1.00',"
                     " '2.00', '5.00', 0, 0, 0, '', '');",
                     nullptr, nullptr, nullptr),
        SQLITE_OK);
    sqlite3_close(old);
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string preamble = Preamble();
    for (const char* pilot : {"Avalanche", "Birch", "Cornice"})
    {
        for (const char* password : {"!locked", "", PlayerDigest})
        {
            SCOPED_TRACE(std::string(pilot) + " with \"" + password + "\"");
            EXPECT_EQ(AsPlayer(pilot, password, {BatchCodec::CommandLine("getregisterdata", {})}),
                      "authorize;5;Wrong password\n");
            const std::string login =
                std::string("command=login&nick=") + pilot + "&password=" + password + "&edition=full";
            HttpMuxSession http(muxPort);
            ASSERT_TRUE(http.IsOpen());
            EXPECT_EQ(http.Ask(login), "errorcode=100&errormessage=wrong nickname or password");
            TcpMuxSession tcp(muxPort, preamble);
            ASSERT_TRUE(tcp.IsOpen());
            EXPECT_EQ(tcp.Ask(login), "errorcode=100&errormessage=wrong nickname or password");
        }
        EXPECT_EQ(Batch(RegistrationOf(pilot)), "register;17;Nickname taken\n");
    }
    // The accounts stay locked in the database: after a restart, which
    // seeds no pilot that has an account, they are as closed.
    Stop();
    Start();
    ASSERT_FALSE(HasFatalFailure());
    batchSession.clear();
    for (const char* pilot : {"Avalanche", "Birch", "Cornice"})
    {
        SCOPED_TRACE(pilot);
        EXPECT_EQ(AsPlayer(pilot, "", {BatchCodec::CommandLine("getregisterdata", {})}),
                  "authorize;5;Wrong password\n");
        HttpMuxSession http(muxPort);
        EXPECT_EQ(http.Ask(std::string("command=login&nick=") + pilot + "&password=&edition=full"),
                  "errorcode=100&errormessage=wrong nickname or password");
    }
}

// Times no run takes, stakes the game has not, results of a confirmed game
// walked away from and tracks that do not exist are refused with the
// command's error (nothing stored, the credit still good); a new acquisition
// ends the confirmed game as given up, its stake lost.
TEST_F(GameServerProgramTest, ImpossibleResultsAreRefused)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Batch(RegistrationOf("Racer")), "register;0\n");
    const auto command = [](const std::string& name, const BatchCodec::Pairs& pairs)
    { return BatchCodec::CommandLine(name, pairs); };
    EXPECT_EQ(AsPlayer("Racer", PlayerDigest, {command("newgame", {{"track", "7"}, {"weather", "3"}})}),
              "authorize;0\nnewgame;7;Unknown track\n");
    const std::string credit =
        AsPlayer("Racer", PlayerDigest, {command("newgame", {{"track", "18"}, {"weather", "3"}})});
    ASSERT_EQ(credit.substr(0, 22), "authorize;0\nnewgame;0;") << credit;
    const std::string id = credit.substr(22, credit.find(';', 22) - 22);
    for (const char* time :
         {"-1", "0", "2147483648", "1099511627776", "100000000000000000000", "3600001", "12x", ""})
    {
        SCOPED_TRACE(time);
        EXPECT_EQ(AsPlayer("Racer", PlayerDigest,
                           {command("sendgame", {{"credit", id}, {"data", "d"}, {"time", time}})}),
                  "authorize;0\nsendgame;7;Invalid time\n");
    }
    // Nothing was ranked; the credit is still good for the run it was for.
    EXPECT_EQ(AsPlayer("Racer", PlayerDigest, {command("getranking", {{"track", "18"}, {"weather", "3"}})}),
              "authorize;0\ngetranking;0;1,Birch,35000,100.00,1;1,Birch,35000,100.00,1\n");
    EXPECT_EQ(AsPlayer("Racer", PlayerDigest,
                       {command("sendgame",
                                {{"credit", id},
                                 {"data", ServerTesting::SentRun("Racer", 36000, std::stoi(id), {18, 3})},
                                 {"time", "36000"}})}),
              "authorize;0\nsendgame;0;B" + id + ";1;Run of 0:36.000 stored\n");

    HttpMuxSession cash(muxPort);
    ASSERT_EQ(cash.Ask("command=login&nick=Racer&password=" + std::string(PlayerDigest) + "&edition=full")
                  .substr(0, 11),
              "errorcode=0");
    for (const char* ante : {"-1", "3", "4294967296", "1x", ""})
    {
        SCOPED_TRACE(ante);
        EXPECT_EQ(cash.Ask("command=acquiregame&ante=" + std::string(ante) + "&mode=0&acquireid=1"),
                  "errorcode=1&errormessage=no such stake");
    }
    ASSERT_EQ(cash.Ask("command=acquiregame&ante=1&mode=0&acquireid=1").substr(0, 11), "errorcode=0");
    ASSERT_EQ(cash.Ask("command=confirmgame").substr(0, 11), "errorcode=0");
    for (const char* result :
         {"finished=1&time=0", "finished=1&time=-1", "finished=1&time=1099511627776",
          "finished=1&time=4294967296", "finished=1&time=240001", "finished=1&time=", "finished=2&time=40000",
          "finished=0&time=-5", "finished=1&time=40000&crashes=-1"})
    {
        SCOPED_TRACE(result);
        const std::string crashes =
            std::string(result).find("crashes") == std::string::npos ? "&crashes=0" : "";
        EXPECT_EQ(cash.Ask("command=finishedrace&" + std::string(result) + crashes + "&data=own"),
                  "errorcode=1&errormessage=impossible result");
    }
    // Walked away from: the next acquisition gives the game up, lost at its
    // stake of 2.00, and the result of the game before is taken no more.
    std::vector<std::string> pushes;
    ASSERT_EQ(cash.Ask("command=acquiregame&ante=0&mode=0&acquireid=2", &pushes).substr(0, 11),
              "errorcode=0");
    ASSERT_EQ(pushes.size(), 2u);
    EXPECT_NE(pushes[0].find("&balance=18.00&"), std::string::npos) << pushes[0];
    EXPECT_NE(pushes[0].find("&state0=lost&ma0=2.00&"), std::string::npos) << pushes[0];
    EXPECT_NE(pushes[0].find("&mp0=-2.00&ms0=gave up&"), std::string::npos) << pushes[0];
    EXPECT_NE(pushes[1].find("command=gameavailable&errorcode=0"), std::string::npos) << pushes[1];
    EXPECT_EQ(cash.Ask("command=finishedrace&finished=1&time=1&crashes=0&data=own"),
              "errorcode=1&errormessage=no game confirmed");
}

// A run or a cash result whose race data do not decode, hold another time
// or name another player or edition is refused with the command's error:
// nothing is ranked, served as a ghost or paid, and the credit and the
// confirmed game stay for the run that proves its result. A run taken and
// found invalid by the validation leaves the ranking and the ghosts.
TEST_F(GameServerProgramTest, ResultsTheirRaceDataDoNotProveAreRefused)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Batch(RegistrationOf("Racer")), "register;0\n");
    const auto command = [](const std::string& name, const BatchCodec::Pairs& pairs)
    { return BatchCodec::CommandLine(name, pairs); };
    const std::string credit =
        AsPlayer("Racer", PlayerDigest, {command("newgame", {{"track", "18"}, {"weather", "3"}})});
    ASSERT_EQ(credit.substr(0, 22), "authorize;0\nnewgame;0;") << credit;
    const std::string id = credit.substr(22, credit.find(';', 22) - 22);
    const struct
    {
        std::string data;
        const char* time;
        const char* refusal;
    } forged[] = {
        {"not a run", "1", "The race data hold no run"},
        {"", "1", "The race data hold no run"},
        {ServerTesting::RunText("Racer", 36000), "1", "The race data hold another time"},
        {ServerTesting::RunText("Birch", 36000), "36000", "The race data name another player"},
        {ServerTesting::RunText("Racer", 36000, true, 0, "demo"), "36000",
         "The race data name another edition"},
        // Runs raced elsewhere than the game: they would be ranked and
        // served as the ghost of a place they were not raced at.
        {ServerTesting::RunText("Racer", 36000, true, 0, "full", {17, 3}), "36000",
         "The race data are of another track"},
        {ServerTesting::RunText("Racer", 36000, true, 0, "full", {18, 2}), "36000",
         "The race data are of other weather"},
    };
    for (const auto& f : forged)
    {
        SCOPED_TRACE(std::string(f.time) + " " + f.data.substr(0, 12));
        EXPECT_EQ(AsPlayer("Racer", PlayerDigest,
                           {command("sendgame", {{"credit", id}, {"data", f.data}, {"time", f.time}})}),
                  std::string("authorize;0\nsendgame;7;") + f.refusal + "\n");
        EXPECT_EQ(AsPlayer("Racer", PlayerDigest,
                           {command("getghost", {{"mode", "2"}, {"parameter", ""}, {"trackid", "18"},
                                                 {"weatherid", "3"}})}),
                  "authorize;0\ngetghost;0;Birch;birch-data;1,Birch,35000,100.00,1,0,Racer,0,0.00,1\n");
    }
    // Nor is a cash race of the credit, nor a run of another credit.
    EXPECT_EQ(
        AsPlayer("Racer", PlayerDigest,
                 {command("sendgame", {{"credit", id},
                                       {"data", ServerTesting::CashRun("Racer", 34000, true, std::stoi(id))},
                                       {"time", "34000"}})}),
        "authorize;0\nsendgame;7;The race data are of another kind of race\n");
    EXPECT_EQ(AsPlayer("Racer", PlayerDigest,
                       {command("sendgame",
                                {{"credit", id},
                                 {"data", ServerTesting::SentRun("Racer", 34000, std::stoi(id) + 1, {18, 3})},
                                 {"time", "34000"}})}),
              "authorize;0\nsendgame;7;The race data are of another game\n");
    EXPECT_EQ(AsPlayer("Racer", PlayerDigest,
                       {command("sendgame",
                                {{"credit", id},
                                 {"data", ServerTesting::SentRun("Racer", 34000, std::stoi(id), {18, 3})},
                                 {"time", "34000"}}),
                        command("getranking", {{"track", "18"}, {"weather", "3"}})}),
              "authorize;0\nsendgame;0;B" + id +
                  ";1;Run of 0:34.000 stored\n"
                  "getranking;0;1,Racer,34000,100.00,1,2,Birch,35000,102.94,1;1,Racer,34000,100.00,1,2,Birch,"
                  "35000,102.94,1\n");
    // Found invalid by the operator's validation, it leaves the ranking and
    // the ghosts.
    ASSERT_EQ(Batch(RegistrationOf("Operator", "operator@example.org")), "register;0\n");
    EXPECT_EQ(AsPlayer("Operator", PlayerDigest,
                       {command("setcheckedgame", {{"track", "18"},
                                                   {"weather", "3"},
                                                   {"nick", "Racer"},
                                                   {"credit", id},
                                                   {"level", "-1"},
                                                   {"comment", "finaltime not equal"}})},
                       operatorPort),
              "authorize;0\nsetcheckedgame;0\n");
    EXPECT_EQ(AsPlayer("Racer", PlayerDigest,
                       {command("getranking", {{"track", "18"}, {"weather", "3"}}),
                        command("getghost",
                                {{"mode", "2"}, {"parameter", ""}, {"trackid", "18"}, {"weatherid", "3"}})}),
              "authorize;0\ngetranking;0;1,Birch,35000,100.00,1;1,Birch,35000,100.00,1\n"
              "getghost;0;Birch;birch-data;1,Birch,35000,100.00,1,0,Racer,0,0.00,1\n");

    // A cash win of 1 ms with no race data at the top stake pays nothing.
    HttpMuxSession cash(muxPort);
    ASSERT_EQ(cash.Ask("command=login&nick=Racer&password=" + std::string(PlayerDigest) + "&edition=full")
                  .substr(0, 11),
              "errorcode=0");
    ASSERT_EQ(cash.Ask("command=acquiregame&ante=2&mode=0&acquireid=1").substr(0, 11), "errorcode=0");
    const std::string confirmed = cash.Ask("command=confirmgame");
    ASSERT_EQ(confirmed.substr(0, 17), "errorcode=0&hash=") << confirmed;
    const int hash = std::stoi(confirmed.substr(17));
    for (const auto& f : forged)
    {
        SCOPED_TRACE(std::string(f.time) + " " + f.data.substr(0, 12));
        EXPECT_EQ(cash.Ask(Fm3::MuxRequestCodec::EncodeLine({{"command", "finishedrace"},
                                                             {"finished", "1"},
                                                             {"time", f.time},
                                                             {"crashes", "0"},
                                                             {"data", f.data}})),
                  std::string("errorcode=1&errormessage=") + f.refusal);
    }
    std::vector<std::string> pushes;
    // Nor does the player's run of another game, nor a qualifying run of
    // this one.
    EXPECT_EQ(cash.Ask(ServerTesting::ProvenResult("command=finishedrace&finished=1&time=45000&crashes=0",
                                                   "Racer", hash - 1)),
              "errorcode=1&errormessage=The race data are of another game");
    EXPECT_EQ(cash.Ask(Fm3::MuxRequestCodec::EncodeLine(
                  {{"command", "finishedrace"},
                   {"finished", "1"},
                   {"time", "45000"},
                   {"crashes", "0"},
                   {"data", ServerTesting::SentRun("Racer", 45000, hash, {18, 3})}})),
              "errorcode=1&errormessage=The race data are of another kind of race");
    EXPECT_EQ(cash.Ask(ServerTesting::ProvenResult("command=finishedrace&finished=1&time=60000&crashes=0",
                                                   "Racer", hash),
                       &pushes),
              "errorcode=0&message=You lost.");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_NE(pushes[0].find("&balance=15.00&"), std::string::npos) << pushes[0];
}

// The lobby's challengers are the best times of the opponents waiting, and
// the operator's verdict that a won race is invalid takes its match back.
TEST_F(GameServerProgramTest, TheLobbyShowsTheChallengersAndAnInvalidVerdictTakesTheWinBack)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Batch(RegistrationOf("Racer")), "register;0\n");
    const std::string login =
        "command=login&nick=Racer&password=" + std::string(PlayerDigest) + "&edition=full";
    // The waiting opponents' times, whichever language the login names.
    for (const char* language : {"de", "en"})
    {
        SCOPED_TRACE(language);
        HttpMuxSession lobby(muxPort);
        std::vector<std::string> update;
        ASSERT_EQ(lobby.Ask(login + "&language=" + language, &update).substr(0, 11), "errorcode=0");
        ASSERT_EQ(update.size(), 1u);
        EXPECT_NE(update[0].find(std::string(language) == "de"
                                     ? "&balance=20,00&ante0=1,00&ante1=2,00&ante2=5,00&"
                                     : "&balance=20.00&ante0=1.00&ante1=2.00&ante2=5.00&"),
                  std::string::npos)
            << update[0];
        EXPECT_NE(update[0].find("&toptime=0&toptimefast=50000&toptimeslow=90000"), std::string::npos)
            << update[0];
    }
    HttpMuxSession cash(muxPort);
    std::vector<std::string> pushes;
    ASSERT_EQ(cash.Ask(login, &pushes).substr(0, 11), "errorcode=0");
    ASSERT_EQ(cash.Ask("command=acquiregame&ante=2&mode=0&acquireid=1").substr(0, 11), "errorcode=0");
    const std::string confirmed = cash.Ask("command=confirmgame");
    ASSERT_EQ(confirmed.substr(0, 17), "errorcode=0&hash=") << confirmed;
    const std::string hash = confirmed.substr(17, confirmed.find('&', 17) - 17);
    pushes.clear();
    EXPECT_EQ(cash.Ask(ServerTesting::ProvenResult("command=finishedrace&finished=1&time=45000&crashes=0",
                                                   "Racer", std::stoi(hash)),
                       &pushes),
              "errorcode=0&message=You won.");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_NE(pushes[0].find("&balance=25.00&"), std::string::npos) << pushes[0];

    TcpMuxSession operatorSession(operatorPort, Preamble());
    ASSERT_TRUE(operatorSession.IsOpen());
    EXPECT_EQ(operatorSession.Ask("command=vallogin&trackid=18&weatherid=3&physicsversion=1"), "errorcode=0");
    EXPECT_EQ(operatorSession.Ask("command=valgetrace").substr(0, 17 + hash.size()),
              "errorcode=0&hash=" + hash);
    EXPECT_EQ(operatorSession.Ask("command=valsetrace&isvalid=0&comment=finaltime not equal"), "errorcode=0");

    pushes.clear();
    ASSERT_EQ(cash.Ask(login, &pushes).substr(0, 11), "errorcode=0");
    ASSERT_EQ(pushes.size(), 1u);
    EXPECT_NE(pushes[0].find("&balance=20.00&"), std::string::npos) << pushes[0];
    EXPECT_NE(pushes[0].find("&matchid0=" + hash + "&state0=invalid&ma0=5.00&"), std::string::npos)
        << pushes[0];
    EXPECT_NE(pushes[0].find("&mp0=0.00&"), std::string::npos) << pushes[0];
}

// Another process holds the database, so that a player's run waits for it
// up to the busy timeout: another player's ranking is answered meanwhile,
// before the run's answer, and the run is stored once the file is free.
TEST_F(GameServerProgramTest, AnotherPlayersRankingWaitsForNoRunHeldUpByTheDatabase)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    ASSERT_EQ(Batch(RegistrationOf("Racer")), "register;0\n");
    ASSERT_EQ(Batch(RegistrationOf("Other", "other@example.org")), "register;0\n");
    const std::string credit = AsPlayer(
        "Racer", PlayerDigest, {BatchCodec::CommandLine("newgame", {{"track", "18"}, {"weather", "3"}})});
    ASSERT_EQ(credit.substr(0, 22), "authorize;0\nnewgame;0;") << credit;
    const std::string id = credit.substr(22, credit.find(';', 22) - 22);
    // The racer's batches go on a session of their own.
    const std::string racerSession = NewSession();
    const auto racer = [&](int stamp, const std::vector<std::string>& commands)
    {
        std::vector<std::string> lines = {
            BatchCodec::CommandLine("authorize", {{"clientedition", "full"},
                                                  {"nickname", "Racer"},
                                                  {"password", PlayerDigest},
                                                  {"sessionid", racerSession},
                                                  {"timestamp", std::to_string(stamp)}})};
        lines.insert(lines.end(), commands.begin(), commands.end());
        return Batch(BatchCodec::SignedBody(lines));
    };
    ASSERT_EQ(racer(1, {}), "authorize;0\n");
    ASSERT_EQ(AsPlayer("Other", PlayerDigest, {}), "authorize;0\n");

    sqlite3* reader = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/data/gameserver.sqlite").c_str(), &reader), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(reader, "BEGIN; SELECT count(*) FROM runs;", nullptr, nullptr, nullptr),
              SQLITE_OK);
    std::atomic<bool> answered{false};
    std::string sent;
    std::thread sender(
        [&]
        {
            sent = racer(
                2, {BatchCodec::CommandLine(
                       "sendgame", {{"credit", id},
                                    {"data", ServerTesting::SentRun("Racer", 34000, std::stoi(id), {18, 3})},
                                    {"time", "34000"}})});
            answered = true;
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(AsPlayer("Other", PlayerDigest,
                       {BatchCodec::CommandLine("getranking", {{"track", "18"}, {"weather", "3"}})}),
              "authorize;0\ngetranking;0;1,Birch,35000,100.00,1;1,Birch,35000,100.00,1\n");
    EXPECT_FALSE(answered) << "the ranking waited for the run's write";
    std::printf("[ measured ] another player's ranking beside a database another process holds: %.1f ms\n",
                std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - asked).count());
    ASSERT_EQ(sqlite3_exec(reader, "COMMIT", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(reader);
    sender.join();
    EXPECT_EQ(sent, "authorize;0\nsendgame;0;B" + id + ";1;Run of 0:34.000 stored\n");
}

// The validation commands are the operator's: a player's session on either
// road of the multiplexer's port is refused them, the operator's port
// serves them.
TEST_F(GameServerProgramTest, OnlyTheOperatorsPortIsServedTheValidation)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const std::string preamble = Preamble();
    HttpMuxSession http(muxPort);
    EXPECT_EQ(http.Ask("command=vallogin&trackid=18&weatherid=3&physicsversion=1"),
              "errorcode=1&errormessage=validation is the operator's");
    EXPECT_EQ(http.Ask("command=valgetrace"), "errorcode=1&errormessage=not logged in");
    TcpMuxSession player(muxPort, preamble);
    ASSERT_TRUE(player.IsOpen());
    EXPECT_EQ(player.Ask("command=vallogin&trackid=18&weatherid=3&physicsversion=1"),
              "errorcode=1&errormessage=validation is the operator's");
    EXPECT_EQ(player.Ask("command=valsetrace&isvalid=1&comment=ok"),
              "errorcode=1&errormessage=no race given out");
    TcpMuxSession operatorSession(operatorPort, preamble);
    ASSERT_TRUE(operatorSession.IsOpen());
    EXPECT_EQ(operatorSession.Ask("command=vallogin&trackid=18&weatherid=3&physicsversion=1"), "errorcode=0");
    EXPECT_EQ(operatorSession.Ask("command=valgetrace"), "errorcode=1000&errormessage=nothing to validate");
}

// The qualifying validation is the operator's too: a player's batch, on
// the batch port or the multiplexer's, is refused the runs to check and a
// verdict on another player's run (or his own), which stays ranked; the
// operator's batches, POSTed to the operator's port, are served both.
TEST_F(GameServerProgramTest, OnlyTheOperatorsPortIsServedTheQualifyingValidation)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    const auto command = [](const std::string& name, const BatchCodec::Pairs& pairs)
    { return BatchCodec::CommandLine(name, pairs); };
    ASSERT_EQ(Batch(RegistrationOf("Racer")), "register;0\n");
    ASSERT_EQ(Batch(RegistrationOf("Rival", "rival@example.org")), "register;0\n");
    ASSERT_EQ(Batch(RegistrationOf("Operator", "operator@example.org")), "register;0\n");
    const std::string credit =
        AsPlayer("Rival", PlayerDigest, {command("newgame", {{"track", "18"}, {"weather", "3"}})});
    ASSERT_EQ(credit.substr(0, 22), "authorize;0\nnewgame;0;") << credit;
    const std::string id = credit.substr(22, credit.find(';', 22) - 22);
    const std::string run = ServerTesting::SentRun("Rival", 34000, std::stoi(id), {18, 3});
    ASSERT_EQ(AsPlayer("Rival", PlayerDigest,
                       {command("sendgame", {{"credit", id}, {"data", run}, {"time", "34000"}})}),
              "authorize;0\nsendgame;0;B" + id + ";1;Run of 0:34.000 stored\n");
    const std::string unchecked = command("getuncheckedgames", {{"track", "18"},
                                                                {"weather", "3"},
                                                                {"maxlevel", "1"},
                                                                {"maxrankingpos", "10"},
                                                                {"maxquantity", "10"}});
    const auto verdict = [&](const std::string& nick)
    {
        return command("setcheckedgame", {{"track", "18"},
                                          {"weather", "3"},
                                          {"nick", nick},
                                          {"credit", id},
                                          {"level", "-1"},
                                          {"comment", "finaltime not equal"}});
    };
    const std::string ranked = "authorize;0\ngetranking;0;1,Rival,34000,100.00,1,2,Birch,35000,102.94,1;"
                               "1,Rival,34000,100.00,1,2,Birch,35000,102.94,1\n";
    const std::string ranking = command("getranking", {{"track", "18"}, {"weather", "3"}});
    for (const char* player : {"Racer", "Rival"})
    {
        SCOPED_TRACE(player);
        EXPECT_EQ(AsPlayer(player, PlayerDigest, {verdict("Rival")}),
                  "authorize;0\nsetcheckedgame;1;Validation is the operator's\n");
        EXPECT_EQ(AsPlayer(player, PlayerDigest, {unchecked}),
                  "authorize;0\ngetuncheckedgames;1;Validation is the operator's\n");
        EXPECT_EQ(AsPlayer(player, PlayerDigest, {ranking}), ranked);
    }
    // Nor does the multiplexer's player port serve the game server's
    // batches.
    EXPECT_EQ(AsPlayer("Racer", PlayerDigest, {verdict("Rival")}, muxPort).find("setcheckedgame"),
              std::string::npos);
    EXPECT_EQ(AsPlayer("Racer", PlayerDigest, {ranking}), ranked);
    // The verdict is refused in the player's language too.
    EXPECT_EQ(Batch(BatchCodec::SignedBody({command("authorize", {{"clientedition", "full"},
                                                                  {"language", "de"},
                                                                  {"nickname", "Racer"},
                                                                  {"password", PlayerDigest},
                                                                  {"sessionid", NewSession()},
                                                                  {"timestamp", "1"}}),
                                            verdict("Rival")})),
              "authorize;0\nsetcheckedgame;1;Die Prüfung ist Sache des Betreibers.\n");

    // The operator's road: the run to check, then the verdict that takes it
    // out of the ranking.
    EXPECT_EQ(AsPlayer("Operator", PlayerDigest, {unchecked}, operatorPort),
              "authorize;0\n" +
                  BatchCodec::ReplyLine("getuncheckedgames", 0,
                                        {"Rival,34000," + id + "," + run, "Birch,35000,2,birch-data", "2"}));
    EXPECT_EQ(AsPlayer("Operator", PlayerDigest, {verdict("Rival")}, operatorPort),
              "authorize;0\nsetcheckedgame;0\n");
    EXPECT_EQ(AsPlayer("Racer", PlayerDigest, {ranking}),
              "authorize;0\ngetranking;0;1,Birch,35000,100.00,1;1,Birch,35000,100.00,1\n");
    EXPECT_EQ(AsPlayer("Operator", PlayerDigest, {unchecked}, operatorPort),
              "authorize;0\ngetuncheckedgames;0;Birch,35000,2,birch-data;1\n");
}

// Nicknames that do not decode, that turn the text around them or that show
// blanks at an end are refused with the nickname's error; an e-mail address
// of 100 KB with the e-mail's. Nothing of them is stored.
TEST_F(GameServerProgramTest, NicknamesOfBadTextAreRefused)
{
    Start();
    ASSERT_FALSE(HasFatalFailure());
    struct Case
    {
        const char* what;
        std::string nickname;
        const char* answer;
    } cases[] = {
        {"a lone 0xff",
         "Ski\xff"
         "er",
         "register;17;Nickname is not UTF-8 text\n"},
        {"an over-long line feed",
         "Ski\xc0\x8a"
         "er",
         "register;17;Nickname is not UTF-8 text\n"},
        {"an encoded surrogate",
         "Ski\xed\xa0\x80"
         "er",
         "register;17;Nickname is not UTF-8 text\n"},
        {"a cut sequence", "Skier\xe2\x82", "register;17;Nickname is not UTF-8 text\n"},
        // Lead bytes whose next byte is no continuation byte (a letter, a
        // lead byte), though the bits they would make are a fine letter.
        {"a lead byte before a letter",
         "Sk\xc3"
         "Aier",
         "register;17;Nickname is not UTF-8 text\n"},
        {"a lead byte before a lead byte", "Sk\xe2\xc3\xa9ier", "register;17;Nickname is not UTF-8 text\n"},
        {"U+202A",
         "Ski\u202A"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+202B",
         "Ski\u202B"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+202C",
         "Ski\u202C"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+202D",
         "Ski\u202D"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+202E",
         "Ski\u202E"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+2066",
         "Ski\u2066"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+2067",
         "Ski\u2067"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+2068",
         "Ski\u2068"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"U+2069",
         "Ski\u2069"
         "er",
         "register;17;Nickname holds a direction character\n"},
        {"all blanks", "     ", "register;17;Nickname starts or ends with a blank\n"},
        {"no-break spaces only", "\u00a0\u00a0\u00a0", "register;17;Nickname starts or ends with a blank\n"},
        {"a leading blank", " Skier", "register;17;Nickname starts or ends with a blank\n"},
        {"a trailing blank", "Skier ", "register;17;Nickname starts or ends with a blank\n"},
        {"a trailing ideographic space", "Skier\u3000", "register;17;Nickname starts or ends with a blank\n"},
        // What the validator would split into a nickname, a time and another
        // player's credit; the quote of a ranking field.
        {"commas", "alice,1,1000", "register;17;Nickname holds a comma or a quote\n"},
        {"a comma", "ski,er", "register;17;Nickname holds a comma or a quote\n"},
        {"a quote", "Ski\"er", "register;17;Nickname holds a comma or a quote\n"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Batch(RegistrationOf(c.nickname)), c.answer);
    }
    EXPECT_EQ(Batch(RegistrationOf("Skier", std::string(100 * 1024, 'a') + "@example.org")),
              "register;19;Invalid e-mail\n");
    // A blank inside the name and letters beyond ASCII are fine.
    EXPECT_EQ(Batch(RegistrationOf("Ski \xc3\xa9r")), "register;0\n");
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/data/gameserver.sqlite").c_str(), &database), SQLITE_OK);
    sqlite3_stmt* count = nullptr;
    ASSERT_EQ(
        sqlite3_prepare_v2(database, "SELECT count(*) FROM accounts WHERE locked = 0", -1, &count, nullptr),
        SQLITE_OK);
    ASSERT_EQ(sqlite3_step(count), SQLITE_ROW);
    EXPECT_EQ(sqlite3_column_int(count, 0), 1);
    sqlite3_finalize(count);
    sqlite3_close(database);
}
