/*
 * Loads small seed texts with SeedFile::Load and checks what a GameServer and a CashPlatform hold
 * afterwards: for empty servers, for a server that already has runs, and for input that is
 * refused. A test writes its text with Write, loads it, then asks the servers, partly through
 * their getters and partly with the commands a client sends. Opponents are seen only through
 * offers, so the cash platform needs an account and a login on session 1 before Offered is called.
 */
#include "tools/servers/SeedFile.h"

#include "engine/platform/TempDirectory.h"
#include "tools/servers/BatchCodec.h"
#include "tools/servers/CashPlatform.h"
#include "tools/servers/GameServer.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Fm3;

namespace
{

class SeedFileTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = MakeTempDirectory("seedfile");
        ASSERT_FALSE(folder.empty());
    }

    std::string Write(const std::string& text)
    {
        // The path is the same at each call and the old text is replaced. Binary mode keeps the
        // line ends as written, and the temporary stream closes the file at the end of its
        // statement, before Load opens it.
        const std::string path = folder + "/seed.txt";
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }

    // The opponent offered to the next game of a logged-in player.
    std::string Offered()
    {
        bool drop = false;
        const std::vector<std::string> packets =
            platform.Handle(1, "command=acquiregame&ante=0&mode=0&acquireid=1", drop);
        // The offer is read from the second packet of the reply. What follows the 8 characters of
        // "message=" is taken up to the packet's end, so the message has to be its last field.
        const std::size_t at = packets.at(1).find("message=");
        return packets.at(1).substr(at + 8);
    }

    std::string folder;
    GameServer server;
    CashPlatform platform;
};

// Covers a line ending with a carriage return, an empty line, a run inside tournament 1 (-1 stands
// for none) and Cornice, who appears only as an opponent. A run line gives nickname, track,
// weather, tournament, credit, time and data.
const char* const Seed = "tournament\t1\t18\t3\tridgecup\tRidge Cup\n"
                         "run\tBirch\t18\t3\t-1\t2\t35000\tbirch-data\n"
                         "run\tAvalanche\t18\t3\t-1\t1\t31000\tavalanche-data\r\n"
                         "\n"
                         "run\tAvalanche\t18\t3\t1\t3\t31500\tcup-data\n"
                         "opponent\tAvalanche\t31863\tfirst\n"
                         "opponent\tBirch\t35048\tsecond\n"
                         "opponent\tCornice\t36000\tthird\n";

} // namespace

// A first start takes the tournaments and the ranked runs, whose players and
// the opponents get locked accounts that no password opens (neither an empty
// one nor the text earlier servers stored); the opponents wait for every
// game; a new game names one of the seed's tracks.
TEST_F(SeedFileTest, AFirstStartTakesTheRunsTournamentsAndOpponents)
{
    std::string error;
    ASSERT_TRUE(SeedFile::Load(Write(Seed), server, platform, error)) << error;
    const std::vector<GameServer::Run> runs = server.GetRuns();
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[1].nickname, "Avalanche");
    EXPECT_EQ(runs[1].credit, 1);
    EXPECT_EQ(runs[1].time, 31000);
    EXPECT_EQ(runs[1].data, "avalanche-data");
    EXPECT_EQ(runs[2].place.tournament, 1);
    for (const char* pilot : {"Birch", "Avalanche", "Cornice"})
    {
        SCOPED_TRACE(pilot);
        const std::optional<GameServer::Account> account = server.FindAccount(pilot);
        ASSERT_TRUE(account);
        EXPECT_TRUE(account->locked);
        EXPECT_EQ(account->password, "");
        const std::string fresh = server.AnswerBody(
            BatchCodec::SignedBody({BatchCodec::CommandLine("authorize", {{"sessionid", "0"}})}));
        // Cuts the 12 characters before the session id and the line break after it: a reply of 16
        // characters leaves the three at 12 to 14.
        const std::string id = fresh.substr(12, fresh.size() - 13);
        int timestamp = 0;
        // Each text goes into both password fields, so neither of them may open the account.
        for (const char* password : {"", "!locked", "0123456789abcdef0123456789abcdef"})
        {
            const std::string authorize =
                BatchCodec::CommandLine("authorize", {{"nickname", pilot},
                                                      {"password", password},
                                                      {"passwordlegacy", password},
                                                      {"sessionid", id},
                                                      {"timestamp", std::to_string(++timestamp)}});
            EXPECT_EQ(server.AnswerBody(BatchCodec::SignedBody({authorize})), "authorize;5;Wrong password\n")
                << password;
        }
    }
    GameServer::Account racer;
    racer.nickname = "Racer";
    racer.password = "digest";
    server.AddAccount(racer);
    const std::string fresh = server.AnswerBody(
        BatchCodec::SignedBody({BatchCodec::CommandLine("authorize", {{"sessionid", "0"}})}));
    const std::string id = fresh.substr(12, fresh.size() - 13);
    int timestamp = 0;
    // One batch carries the login and the request, and the answer has a line for each. The
    // timestamp is captured by reference, so the second call sends 2 where the first sent 1.
    const auto newGame = [&](const char* track)
    {
        return server.AnswerBody(BatchCodec::SignedBody(
            {BatchCodec::CommandLine("authorize", {{"nickname", "Racer"},
                                                   {"password", "digest"},
                                                   {"sessionid", id},
                                                   {"timestamp", std::to_string(++timestamp)}}),
             BatchCodec::CommandLine("newgame", {{"track", track}, {"weather", "3"}})}));
    };
    // The 22 characters are the 12 of the login's line and the 10 of "newgame;0;"; what follows is
    // left unchecked.
    EXPECT_EQ(newGame("18").substr(0, 22), "authorize;0\nnewgame;0;");
    EXPECT_EQ(newGame("5"), "authorize;0\nnewgame;7;Unknown track\n");

    CashPlatform::Account player;
    player.nick = "Nova";
    player.password = "digest";
    platform.AddAccount(player);
    bool drop = false;
    platform.Handle(1, "command=login&nick=Nova&password=digest&edition=demo", drop);
    // Offers go in the order of the file's lines and begin again after the third.
    EXPECT_EQ(Offered(), "Race against Avalanche?");
    EXPECT_EQ(Offered(), "Race against Birch?");
    EXPECT_EQ(Offered(), "Race against Cornice?");
    EXPECT_EQ(Offered(), "Race against Avalanche?");
}

// A server that holds runs (from its database) keeps them as they are and
// gains only the seed's runs of players at places where they have none, and
// the tournaments it lacks: a run a player kept is not seeded again, one of
// a newer seed elsewhere is.
TEST_F(SeedFileTest, AServerWithRunsGainsOnlyTheSeedsRunsAtPlacesWhereThePlayerHasNone)
{
    server.AddRun(GameServer::Run{"Nova", {7, 3, -1}, 40000, 1000, "nova", 0, ""});
    // Slower than the seed's 35000 for Birch at the same place, so a load that kept the better run
    // would be caught.
    server.AddRun(GameServer::Run{"Birch", {18, 3, -1}, 36000, 900, "kept", 2, "finaltime ok"});
    server.AddTournament(GameServer::Tournament{1, "ridgecup", "Ridge Cup", true, 18, 3});
    std::string error;
    ASSERT_TRUE(SeedFile::Load(Write(Seed), server, platform, error)) << error;
    const std::vector<GameServer::Run> runs = server.GetRuns();
    // The two held runs plus Avalanche's two, one on the track and one in the tournament; the
    // seed's run of Birch is left out.
    ASSERT_EQ(runs.size(), 4u);
    EXPECT_EQ(runs[1].data, "kept");
    EXPECT_EQ(runs[1].level, 2);
    EXPECT_EQ(runs[2].data, "avalanche-data");
    EXPECT_EQ(runs[3].data, "cup-data");
    EXPECT_EQ(server.GetTournaments().size(), 1u);
    EXPECT_TRUE(server.FindAccount("Avalanche"));
    // Reading the same seed again adds nothing.
    ASSERT_TRUE(SeedFile::Load(Write(Seed), server, platform, error)) << error;
    EXPECT_EQ(server.GetRuns().size(), 4u);
    // The opponents are taken even when the server already had runs.
    CashPlatform::Account player;
    player.nick = "Nova";
    player.password = "digest";
    platform.AddAccount(player);
    bool drop = false;
    platform.Handle(1, "command=login&nick=Nova&password=digest&edition=demo", drop);
    EXPECT_EQ(Offered(), "Race against Avalanche?");
}

// A file that cannot be read, or any line that is no record, is refused
// with the line's number, and nothing of the file is taken.
TEST_F(SeedFileTest, AnUnreadableFileOrABadLineIsRefusedWithItsPlaceAndNothingIsTaken)
{
    // The lines cover an unknown kind, a field missing or extra, text for a number, a tournament
    // below -1, an empty name, a zero time, a time too large for 32 bits, empty data, and spaces
    // in place of tabs.
    struct Case
    {
        const char* line;
        const char* where;
    } cases[] = {
        {"runner\tBirch\t18\t3\t-1\t2\t35000\tdata", ":3:"},
        {"run\tBirch\t18\t3\t-1\t2\t35000", ":3:"},
        {"run\tBirch\t18\t3\t-1\t2\t35000\tdata\textra", ":3:"},
        {"run\tBirch\teighteen\t3\t-1\t2\t35000\tdata", ":3:"},
        {"run\tBirch\t18\t3\t-2\t2\t35000\tdata", ":3:"},
        {"run\t\t18\t3\t-1\t2\t35000\tdata", ":3:"},
        {"run\tBirch\t18\t3\t-1\t2\t0\tdata", ":3:"},
        {"run\tBirch\t18\t3\t-1\t2\t99999999999\tdata", ":3:"},
        {"opponent\tBirch\t35048\t", ":3:"},
        {"tournament\t1\t18\t3\t\tTitle", ":3:"},
        {"run Birch 18 3 -1 2 35000 data", ":3:"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        GameServer fresh;
        CashPlatform cash;
        // The bad line is the third, after two good ones, so a loader that took records as it read
        // them would leave the first two behind.
        const std::string path = Write("tournament\t1\t18\t3\tridgecup\tRidge Cup\n"
                                       "opponent\tAvalanche\t31863\tfirst\n" +
                                       std::string(c.line) + "\n");
        std::string error;
        EXPECT_FALSE(SeedFile::Load(path, fresh, cash, error));
        EXPECT_EQ(error, path + c.where + " not a seed record");
        EXPECT_TRUE(fresh.GetRuns().empty());
        EXPECT_FALSE(fresh.FindAccount("Birch"));
        CashPlatform::Account player;
        player.nick = "Nova";
        player.password = "digest";
        cash.AddAccount(player);
        bool drop = false;
        cash.Handle(1, "command=login&nick=Nova&password=digest&edition=demo", drop);
        const std::vector<std::string> packets = cash.Handle(1, "command=acquiregame&ante=0&mode=0&acquireid=1", drop);
        // Had the valid opponent line been kept, the reply would be an offer; the error shows that
        // it was dropped along with the bad line.
        EXPECT_NE(packets.at(1).find("errorcode=300"), std::string::npos) << packets.at(1);
    }
    std::string error;
    // No line was read here, so the message gives only the path.
    EXPECT_FALSE(SeedFile::Load(folder + "/missing.txt", server, platform, error));
    EXPECT_EQ(error, "cannot read " + folder + "/missing.txt");
}
