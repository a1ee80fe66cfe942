#include "tools/servers/CashPlatform.h"

#include "RunTexts.h"
#include "engine/platform/TempDirectory.h"
#include "tools/servers/ServerDatabase.h"

#include <atomic>
#include <chrono>
#include <sqlite3.h>
#include <thread>

#include <gtest/gtest.h>

#include <ctime>

using Fm3::CashPlatform;
using Fm3::MuxRequestCodec;
using Fm3::RunProof;
using Pairs = CashPlatform::Pairs;
using ServerTesting::CashRun;
using ServerTesting::RunText;

namespace
{

std::string Today()
{
    const std::time_t now = std::time(nullptr);
    std::tm parts{};
    gmtime_r(&now, &parts);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &parts);
    return text;
}

class CashPlatformTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CashPlatform::Account account;
        account.nick = "Ann";
        account.password = "digest";
        account.legacyPassword = "legacy";
        account.motd = "hi";
        account.depositUrl = "http://pay";
        account.balance = "50.00";
        platform.AddAccount(account);
        platform.SetLegacyEditions({"K4"});
    }

    // The packets that answer a batch of these lines.
    std::vector<std::string> Batch(const std::vector<std::string>& lines, bool* dropped = nullptr)
    {
        std::string payload;
        for (std::size_t i = 0; i < lines.size(); ++i)
            payload += (i ? "\n" : "") + lines[i];
        bool drop = true;
        std::vector<std::string> packets = platform.Handle(session, payload, drop);
        if (dropped)
            *dropped = drop;
        return packets;
    }

    // The answer packet of a batch of one line.
    std::string One(const std::string& line) { return Batch({line}).at(0); }

    // The result line with the player's run in the game the account has
    // confirmed.
    std::string Proven(const std::string& line, const std::string& nick)
    {
        CashPlatform::Account account;
        platform.GetAccount(nick, account);
        return ServerTesting::ProvenResult(line, nick, account.game.hash);
    }

    // A second player with 5.00, and two opponents waiting: Fast (50 s),
    // then Slow (90 s).
    void AddBobAndTwoOpponents()
    {
        CashPlatform::Account bob;
        bob.nick = "Bob";
        bob.password = "bobdigest";
        bob.balance = "5.00";
        platform.AddAccount(bob);
        platform.AddOpponent({"Fast", "fast", 50000, ""});
        platform.AddOpponent({"Slow", "slow", 90000, ""});
    }

    // The account's one match, after which its balance is as given.
    CashPlatform::Match OnlyMatch(const std::string& nick, const std::string& id, const std::string& balance)
    {
        CashPlatform::Account account;
        EXPECT_TRUE(platform.GetAccount(nick, account)) << nick;
        EXPECT_EQ(account.balance, balance) << nick;
        EXPECT_EQ(account.matches.size(), 1u) << nick;
        if (account.matches.size() != 1)
            return {};
        EXPECT_EQ(account.matches[0].id, id) << nick;
        return account.matches[0];
    }

    void LogIn()
    {
        ASSERT_EQ(One("command=login&nick=Ann&password=digest&edition=full"),
                  "1errorcode=0&motd=hi&depositurl=http://pay");
    }

    CashPlatform platform;
    // The client session the batches come on.
    CashPlatform::Session session = 1;
};

TEST(MuxRequestCodecTest, LinesDecodeToUnescapedPairsAndBackAndMalformedOnesAreRefused)
{
    Pairs pairs;
    ASSERT_TRUE(MuxRequestCodec::DecodeLine(
        "command=login&nick=J\xc3\xb6rg\\38Co&empty=&x\\61y=a\\10b\\59c\\92", pairs));
    const Pairs expected = {
        {"command", "login"}, {"nick", "J\xc3\xb6rg&Co"}, {"empty", ""}, {"x=y", "a\nb;c\\"}};
    EXPECT_EQ(pairs, expected);
    EXPECT_EQ(MuxRequestCodec::EncodeLine(expected),
              "command=login&nick=J\xc3\xb6rg\\38Co&empty=&x\\61y=a\\10b\\59c\\92");
    for (const char* line : {"", "command", "command=a=b", "a=1&&b=2", "a=\\77", "a=1&b"})
    {
        SCOPED_TRACE(line);
        EXPECT_FALSE(MuxRequestCodec::DecodeLine(line, pairs));
    }
    EXPECT_TRUE(MuxRequestCodec::SplitBatch("").empty());
    EXPECT_EQ(MuxRequestCodec::SplitBatch("a=1\nb=2\n").size(), 3u);
    EXPECT_EQ(MuxRequestCodec::Answer({"a=1", "b=2"}), "1a=1\nb=2");
    EXPECT_EQ(MuxRequestCodec::Push({{"command", "update"}}), "2command=update");
    EXPECT_EQ(MuxRequestCodec::Reset(), "3");
}

TEST_F(CashPlatformTest, LoginChecksTheDigestOfTheEditionAndPushesTheLobby)
{
    const struct
    {
        const char* line;
        const char* answer;
    } cases[] = {
        {"command=login&nick=Ann&password=digest&edition=full", "1errorcode=0&motd=hi&depositurl=http://pay"},
        {"command=login&nick=Ann&password=legacy&edition=K4", "1errorcode=0&motd=hi&depositurl=http://pay"},
        {"command=login&nick=Ann&password=legacy&edition=full",
         "1errorcode=100&errormessage=wrong nickname or password"},
        {"command=login&nick=Ann&password=digest&edition=K4",
         "1errorcode=100&errormessage=wrong nickname or password"},
        {"command=login&nick=Bob&password=digest&edition=full",
         "1errorcode=100&errormessage=wrong nickname or password"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.line);
        const std::vector<std::string> packets = Batch({c.line});
        ASSERT_FALSE(packets.empty());
        EXPECT_EQ(packets[0], c.answer);
        // Only a successful login brings the lobby's data.
        EXPECT_EQ(packets.size(), c.answer[11] == '0' ? 2u : 1u);
        if (packets.size() == 2)
        {
            EXPECT_EQ(packets[1].rfind(
                          "2command=update&balance=50.00&ante0=1.00&ante1=2.00&ante2=5.00&toptime=0", 0),
                      0u);
        }
    }
}

TEST_F(CashPlatformTest, AccountSourceIsAskedForAnUnknownNicknameOnly)
{
    std::vector<std::string> asked;
    platform.SetAccountSource(
        [&](const std::string& nick, CashPlatform::Account& account)
        {
            asked.push_back(nick);
            account.password = "other";
            return nick == "Cid";
        });
    EXPECT_EQ(One("command=login&nick=Cid&password=other"), "1errorcode=0&motd=&depositurl=");
    EXPECT_EQ(One("command=login&nick=Cid&password=other"), "1errorcode=0&motd=&depositurl=");
    EXPECT_EQ(One("command=login&nick=Dan&password=other"),
              "1errorcode=100&errormessage=wrong nickname or password");
    LogIn();
    EXPECT_EQ(asked, (std::vector<std::string>{"Cid", "Dan"}));
    CashPlatform::Account kept;
    ASSERT_TRUE(platform.GetAccount("Cid", kept));
    EXPECT_EQ(kept.nick, "Cid");
}

TEST_F(CashPlatformTest, BatchIsAnsweredLineByLineAndRecordedInOrder)
{
    EXPECT_TRUE(Batch({}).empty());
    const std::vector<std::string> packets = Batch(
        {"command=login&nick=Ann&password=digest", "command=acquiregame&ante=0&mode=0&acquireid=3", "broken",
         "command=nosuch", "command=logout", "command=acquiregame&ante=0&mode=0&acquireid=4"});
    ASSERT_EQ(packets.size(), 3u);
    EXPECT_EQ(packets[0], "1errorcode=0&motd=hi&depositurl=http://pay\n"
                          "errorcode=0&alternative=No opponent at the moment: try the other game mode.\n"
                          "errorcode=1&errormessage=request does not decode\n"
                          "errorcode=1&errormessage=unknown command\n"
                          "errorcode=0\n"
                          "errorcode=1&errormessage=not logged in");
    EXPECT_EQ(packets[2], "2command=gameavailable&errorcode=300&errormessage=no opponent found&acquireid=3");
    const std::vector<Pairs> record = platform.GetRecord();
    ASSERT_EQ(record.size(), 5u);
    EXPECT_EQ(record[0], (Pairs{{"command", "login"}, {"nick", "Ann"}, {"password", "digest"}}));
    EXPECT_EQ(record[3], (Pairs{{"command", "logout"}}));
}

TEST_F(CashPlatformTest, GameIsOfferedConfirmedFinishedAndGivenBack)
{
    EXPECT_EQ(One("command=confirmgame"), "1errorcode=1&errormessage=no game offered");
    LogIn();
    platform.AddOpponent({"Rival", "ghost\ndata", 61000, ""});
    const std::vector<std::string> acquired = Batch({"command=acquiregame&ante=2&mode=1&acquireid=9"});
    ASSERT_EQ(acquired.size(), 2u);
    EXPECT_EQ(acquired[1], "2command=gameavailable&errorcode=0&acquireid=9&message=Race against Rival?");
    EXPECT_EQ(One("command=finishedrace&finished=1&time=60000&crashes=0&data=x"),
              "1errorcode=1&errormessage=no game confirmed");
    EXPECT_EQ(One("command=confirmgame"), "1errorcode=0&hash=1001&maxtime=240&opponentdata=ghost\\10data"
                                          "&opponentnick=Rival&opponentbesttime=61000");
    EXPECT_EQ(One("command=confirmgame"), "1errorcode=1&errormessage=no game offered");

    const std::vector<std::string> finished =
        Batch({Proven("command=finishedrace&finished=1&time=60000&crashes=2", "Ann")});
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0], "1errorcode=0&message=You won.");
    EXPECT_NE(
        finished[1].find("&matchid0=1001&state0=won&ma0=5.00&date0=" + Today() +
                         "&mp0=5.00&ms0=finished"
                         "&os0=finished&on0=Rival&mtt0=60000&ott0=61000&mt0=60000&ot0=61000&mc0=2&oc0=0"),
        std::string::npos);
    EXPECT_EQ(One("command=getgame&gameid=1001"),
              "1errorcode=0&data0=" + Fm3::BatchCodec::Escape(CashRun("Ann", 60000, true, 1001)) +
                  "&data1=ghost\\10data");
    EXPECT_EQ(One("command=getgame&gameid=1"), "1errorcode=1&errormessage=no such game");

    // The result sent again (its answer was lost) gets the same answer and
    // makes no second match; the next game takes results afresh.
    EXPECT_EQ(Batch({"command=finishedrace&finished=1&time=60000&crashes=2&data=own"}),
              std::vector<std::string>{"1errorcode=0&message=You won."});
    CashPlatform::Account account;
    ASSERT_TRUE(platform.GetAccount("Ann", account));
    EXPECT_EQ(account.matches.size(), 1u);
    platform.AddOpponent({"Fast", "", 50000, ""});
    Batch({"command=acquiregame&ante=0&mode=0&acquireid=10"});
    EXPECT_EQ(One("command=confirmgame").substr(0, 12), "1errorcode=0");
    EXPECT_EQ(One(Proven("command=finishedrace&finished=1&time=60000&crashes=0", "Ann")),
              "1errorcode=0&message=You lost.");
    ASSERT_TRUE(platform.GetAccount("Ann", account));
    EXPECT_EQ(account.matches.size(), 2u);
}

TEST_F(CashPlatformTest, RacesAreGivenOutForValidationAndTheirVerdictsKept)
{
    EXPECT_EQ(One("command=valgetrace"), "1errorcode=1&errormessage=not logged in");
    EXPECT_EQ(Batch({"command=vallogin&trackid=18&weatherid=3&physicsversion=1", "command=valgetrace"})[0],
              "1errorcode=0\nerrorcode=1000&errormessage=nothing to validate");
    platform.AddRace({77, "race&data", 59000});
    EXPECT_EQ(One("command=valgetrace"), "1errorcode=0&hash=77&data=race\\38data&besttime=59000");
    EXPECT_EQ(One("command=valsetrace&isvalid=0&comment=finaltime not equal"), "1errorcode=0");
    EXPECT_EQ(One("command=valsetrace&isvalid=1&comment=again"),
              "1errorcode=1&errormessage=no race given out");
    const std::vector<CashPlatform::Verdict> verdicts = platform.GetVerdicts();
    ASSERT_EQ(verdicts.size(), 1u);
    EXPECT_EQ(verdicts[0].hash, 77);
    EXPECT_EQ(verdicts[0].isValid, "0");
    EXPECT_EQ(verdicts[0].comment, "finaltime not equal");
}

// A result is taken only with the race data of the player's run of that
// time in this game: forged ones are refused, change no balance and make no
// match, and the game stays confirmed for the run that proves its result.
TEST_F(CashPlatformTest, AResultIsTakenOnlyWithTheRaceDataOfThePlayersRun)
{
    LogIn();
    platform.AddOpponent({"Rival", "theirs", 61000, ""});
    Batch({"command=acquiregame&ante=2&mode=0&acquireid=1"});
    ASSERT_EQ(One("command=confirmgame").substr(0, 12), "1errorcode=0");
    const struct
    {
        const char* result;
        std::string data;
        const char* refusal;
    } cases[] = {
        {"finished=1&time=1", "", "The race data hold no run"},
        {"finished=1&time=1", "not a run", "The race data hold no run"},
        {"finished=1&time=60000", CashRun("Ann", 60000, true, 1001).substr(0, 40),
         "The race data hold no run"},
        {"finished=1&time=1", CashRun("Ann", 60000, true, 1001), "The race data hold another time"},
        {"finished=0&time=20000", CashRun("Ann", 20000, false, 1001) + std::string(1, '\0'),
         "The race data hold no run"},
        {"finished=1&time=60000", CashRun("Bob", 60000, true, 1001), "The race data name another player"},
        {"finished=1&time=60000", CashRun("ann", 60000, true, 1001), "The race data name another player"},
        {"finished=1&time=60000", CashRun("Ann", 60000, true, 1001, "demo"),
         "The race data name another edition"},
        // The player's run of the game before, sent again into this one.
        {"finished=1&time=60000", CashRun("Ann", 60000, true, 1000), "The race data are of another game"},
        // Runs of this game raced elsewhere than cash games are.
        {"finished=1&time=60000", RunText("Ann", 60000, true, 1001, "full", {17, 3, RunProof::CashRace}),
         "The race data are of another track"},
        {"finished=1&time=60000", RunText("Ann", 60000, true, 1001, "full", {18, 2, RunProof::CashRace}),
         "The race data are of other weather"},
        {"finished=1&time=60000",
         RunText("Ann", 60000, true, 1001, "full", {18, 3, RunProof::QualifyingRace}),
         "The race data are of another kind of race"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string(c.result) + " " + c.data.substr(0, 20));
        const std::string line =
            MuxRequestCodec::EncodeLine({{"command", "finishedrace"}, {"crashes", "0"}, {"data", c.data}}) +
            "&" + c.result;
        EXPECT_EQ(Batch({line}),
                  std::vector<std::string>{std::string("1errorcode=1&errormessage=") + c.refusal});
        CashPlatform::Account account;
        ASSERT_TRUE(platform.GetAccount("Ann", account));
        EXPECT_EQ(account.balance, "50.00");
        EXPECT_TRUE(account.matches.empty());
    }
    EXPECT_EQ(One(Proven("command=finishedrace&finished=1&time=60000&crashes=0", "Ann")),
              "1errorcode=0&message=You won.");
    OnlyMatch("Ann", "1001", "55.00");
}

// An invalid verdict takes the race's match back: both balances as if it had
// not been played, the match marked and worth nothing, the top time of the
// runs that still count; a verdict sent again takes nothing twice, and a
// valid one leaves the match as it is.
TEST_F(CashPlatformTest, AnInvalidVerdictTakesTheMatchBack)
{
    CashPlatform::Account rival;
    rival.nick = "Rival";
    rival.balance = "10.00";
    platform.AddAccount(rival);
    LogIn();
    platform.AddOpponent({"Rival", "theirs", 61000, ""});
    platform.KeepOpponents(true);
    for (const char* time : {"55000", "60000", "70000"})
    {
        Batch({"command=acquiregame&ante=2&mode=0&acquireid=1"});
        ASSERT_EQ(One("command=confirmgame").substr(0, 12), "1errorcode=0");
        ASSERT_EQ(One(Proven(std::string("command=finishedrace&finished=1&crashes=0&time=") + time, "Ann"))
                      .substr(0, 12),
                  "1errorcode=0");
    }
    // Won at 55 s and 60 s, lost at 70 s, 5.00 each, against Rival's 10.00.
    CashPlatform::Account ann;
    ASSERT_TRUE(platform.GetAccount("Ann", ann));
    EXPECT_EQ(ann.balance, "55.00");
    EXPECT_EQ(ann.topTime, 55000);
    ASSERT_EQ(Batch({"command=vallogin", "command=valgetrace"})[0].substr(0, 34),
              "1errorcode=0\nerrorcode=0&hash=1001");
    const struct
    {
        const char* verdict;
        const char* next;
        const char* balance;
        const char* rivalBalance;
        int topTime;
    } verdicts[] = {
        {"isvalid=0&comment=finaltime not equal", "1002", "50.00", "10.00", 60000},
        {"isvalid=1&comment=finaltime ok", "1003", "50.00", "10.00", 60000},
        {"isvalid=0&comment=finaltime not equal", nullptr, "55.00", "5.00", 60000},
    };
    for (const auto& v : verdicts)
    {
        SCOPED_TRACE(v.verdict);
        EXPECT_EQ(One(std::string("command=valsetrace&") + v.verdict), "1errorcode=0");
        if (v.next)
        {
            EXPECT_EQ(One("command=valgetrace").substr(0, 22), std::string("1errorcode=0&hash=") + v.next);
        }
        ASSERT_TRUE(platform.GetAccount("Ann", ann));
        EXPECT_EQ(ann.balance, v.balance);
        EXPECT_EQ(ann.topTime, v.topTime);
        ASSERT_TRUE(platform.GetAccount("Rival", rival));
        EXPECT_EQ(rival.balance, v.rivalBalance);
    }
    ASSERT_EQ(ann.matches.size(), 3u);
    EXPECT_EQ(ann.matches[2].id, "1001");
    EXPECT_EQ(ann.matches[2].state, "invalid");
    EXPECT_EQ(ann.matches[2].profit, "0.00");
    EXPECT_EQ(ann.matches[1].state, "won");
    EXPECT_EQ(ann.matches[0].state, "invalid");

    // The same race judged again (a restart before its verdict was stored
    // gives it out again) takes nothing twice.
    platform.AddRace({1001, "again", 55000});
    EXPECT_EQ(One("command=valgetrace").substr(0, 22), "1errorcode=0&hash=1001");
    EXPECT_EQ(One("command=valsetrace&isvalid=0&comment=finaltime not equal"), "1errorcode=0");
    ASSERT_TRUE(platform.GetAccount("Ann", ann));
    EXPECT_EQ(ann.balance, "55.00");
    ASSERT_TRUE(platform.GetAccount("Rival", rival));
    EXPECT_EQ(rival.balance, "5.00");
    // The lobby shows the match as invalid and worth nothing.
    const std::string update = platform.MakeUpdate("Ann");
    EXPECT_NE(update.find("&state0=invalid&ma0=5.00&date0=" + Today() + "&mp0=0.00&"), std::string::npos)
        << update;
}

// The lobby's challengers are the fastest and the slowest best time of the
// opponents waiting; while none waits, the account's own two.
TEST_F(CashPlatformTest, TheChallengersTimesAreThoseOfTheOpponentsWaiting)
{
    CashPlatform::Account ann;
    ASSERT_TRUE(platform.GetAccount("Ann", ann));
    ann.topTimeFast = 61000;
    ann.topTimeSlow = 95500;
    platform.AddAccount(ann);
    const auto times = [&]
    {
        const std::string update = platform.MakeUpdate("Ann");
        const std::size_t at = update.find("&toptimefast=");
        return at == std::string::npos ? update : update.substr(at);
    };
    EXPECT_EQ(times(), "&toptimefast=61000&toptimeslow=95500");
    platform.AddOpponent({"Slow", "slow", 90000, ""});
    EXPECT_EQ(times(), "&toptimefast=90000&toptimeslow=90000");
    platform.AddOpponent({"Unknown", "", 0, ""});
    platform.AddOpponent({"Fast", "fast", 50000, ""});
    platform.AddOpponent({"Middle", "middle", 70000, ""});
    EXPECT_EQ(times(), "&toptimefast=50000&toptimeslow=90000");
}

// The cash validation checks the players' own races: a finished one waits
// for it under its game hash, with the time the player claimed; a race given
// up does not.
TEST_F(CashPlatformTest, FinishedRacesJoinTheRacesToValidate)
{
    LogIn();
    platform.AddOpponent({"Rival", "theirs", 61000, ""});
    platform.AddOpponent({"Slow", "slow", 90000, ""});
    for (const char* finished : {"finished=1&time=60000", "finished=0&time=20000"})
    {
        Batch({"command=acquiregame&ante=0&mode=0&acquireid=1"});
        ASSERT_EQ(One("command=confirmgame").substr(0, 12), "1errorcode=0");
        ASSERT_EQ(One(Proven(std::string("command=finishedrace&crashes=0&") + finished, "Ann")).substr(0, 12),
                  "1errorcode=0");
    }
    EXPECT_EQ(Batch({"command=vallogin&trackid=18&weatherid=3&physicsversion=1", "command=valgetrace"})[0],
              "1errorcode=0\nerrorcode=0&hash=1001&data=" +
                  Fm3::BatchCodec::Escape(CashRun("Ann", 60000, true, 1001)) + "&besttime=60000");
    EXPECT_EQ(One("command=valsetrace&isvalid=1&comment=finaltime ok"), "1errorcode=0");
    EXPECT_EQ(One("command=valgetrace"), "1errorcode=1000&errormessage=nothing to validate");
}

// Each match moves its stake from the loser's balance to the winner's (the
// opponent's too when it plays here), a stake beyond the balance is refused,
// and only a finished run faster than the top time becomes it.
TEST_F(CashPlatformTest, StakesMoveBetweenTheBalancesAndTheTopTimeIsKept)
{
    CashPlatform::Account rival;
    rival.nick = "Rival";
    rival.balance = "10.00";
    platform.AddAccount(rival);
    CashPlatform::Account ann;
    ASSERT_TRUE(platform.GetAccount("Ann", ann));
    ann.balance = "3.00";
    platform.AddAccount(ann);
    LogIn();
    platform.AddOpponent({"Rival", "theirs", 61000, ""});
    platform.KeepOpponents(true);
    const struct
    {
        const char* ante;
        const char* result;
        const char* answer;
        const char* balance;
        const char* rivalBalance;
        int topTime;
        const char* profit;
    } cases[] = {
        {"0", "finished=1&time=60000", "1errorcode=0&message=You won.", "4.00", "9.00", 60000, "1.00"},
        {"2", "", "1errorcode=202&errormessage=Your balance of 4.00 does not cover the stake of 5.00.", "4.00",
         "9.00", 60000, nullptr},
        {"1", "finished=1&time=70000", "1errorcode=0&message=You lost.", "2.00", "11.00", 60000, "-2.00"},
        {"0", "finished=0&time=20000", "1errorcode=0&message=You lost.", "1.00", "12.00", 60000, "-1.00"},
        {"1", "", "1errorcode=202&errormessage=Your balance of 1.00 does not cover the stake of 2.00.", "1.00",
         "12.00", 60000, nullptr},
        {"0", "finished=1&time=55000", "1errorcode=0&message=You won.", "2.00", "11.00", 55000, "1.00"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::string("ante ") + c.ante + " " + c.result);
        const std::vector<std::string> acquired =
            Batch({std::string("command=acquiregame&mode=0&acquireid=1&ante=") + c.ante});
        if (!c.profit)
        {
            EXPECT_EQ(acquired, std::vector<std::string>{c.answer});
        }
        else
        {
            ASSERT_EQ(acquired.size(), 2u);
            ASSERT_EQ(One("command=confirmgame").substr(0, 12), "1errorcode=0");
            const std::vector<std::string> finished =
                Batch({Proven(std::string("command=finishedrace&crashes=0&") + c.result, "Ann")});
            ASSERT_EQ(finished.size(), 2u);
            EXPECT_EQ(finished[0], c.answer);
            EXPECT_NE(finished[1].find(std::string("command=update&balance=") + c.balance + "&"), std::string::npos)
                << finished[1];
            EXPECT_NE(finished[1].find(std::string("&mp0=") + c.profit + "&"), std::string::npos);
            EXPECT_NE(finished[1].find("&date0=" + Today() + "&"), std::string::npos);
        }
        ASSERT_TRUE(platform.GetAccount("Ann", ann));
        EXPECT_EQ(ann.balance, c.balance);
        EXPECT_EQ(ann.topTime, c.topTime);
        ASSERT_TRUE(platform.GetAccount("Rival", rival));
        EXPECT_EQ(rival.balance, c.rivalBalance);
    }
    ASSERT_TRUE(platform.GetAccount("Ann", ann));
    EXPECT_EQ(ann.matches.size(), 4u);
}

// The offered and confirmed game is the account's: a new session is not
// logged in, another account's game leaves it alone, and its result is
// taken once its player has logged in again.
TEST_F(CashPlatformTest, OpenGamesBelongToTheirAccountsNotToTheSession)
{
    AddBobAndTwoOpponents();
    LogIn();
    Batch({"command=acquiregame&ante=0&mode=0&acquireid=1"});
    ASSERT_EQ(One("command=confirmgame").substr(0, 22), "1errorcode=0&hash=1001");

    platform.EndSession(session);
    platform.NewSession(++session);
    EXPECT_EQ(One("command=finishedrace&finished=1&time=60000&crashes=0&data=own"),
              "1errorcode=1&errormessage=no game confirmed");
    ASSERT_EQ(One("command=login&nick=Bob&password=bobdigest&edition=full").substr(0, 12), "1errorcode=0");
    Batch({"command=acquiregame&ante=0&mode=0&acquireid=2"});
    ASSERT_EQ(One("command=confirmgame").substr(0, 22), "1errorcode=0&hash=1002");
    EXPECT_EQ(One(Proven("command=finishedrace&finished=1&time=60000&crashes=0", "Bob")),
              "1errorcode=0&message=You won.");

    platform.EndSession(session);
    platform.NewSession(++session);
    LogIn();
    EXPECT_EQ(One(Proven("command=finishedrace&finished=1&time=60000&crashes=0", "Ann")),
              "1errorcode=0&message=You lost.");
    EXPECT_EQ(OnlyMatch("Ann", "1001", "49.00").opponentNick, "Fast");
    OnlyMatch("Bob", "1002", "6.00");
}

// Opponents kept waiting come round again, in turn; without, each is
// offered once.
TEST_F(CashPlatformTest, KeptOpponentsWaitAgainAfterEachGame)
{
    LogIn();
    platform.AddOpponent({"One", "", 1000, ""});
    platform.AddOpponent({"Two", "", 2000, ""});
    const auto offered = [&]
    {
        const std::vector<std::string> packets = Batch({"command=acquiregame&ante=0&mode=0&acquireid=3"});
        const std::string& push = packets.at(1);
        const std::size_t at = push.find("message=");
        return at == std::string::npos ? push : push.substr(at + 8);
    };
    platform.KeepOpponents(true);
    EXPECT_EQ(offered(), "Race against One?");
    EXPECT_EQ(offered(), "Race against Two?");
    EXPECT_EQ(offered(), "Race against One?");
    platform.KeepOpponents(false);
    EXPECT_EQ(offered(), "Race against Two?");
    EXPECT_EQ(offered(), "Race against One?");
    EXPECT_EQ(offered(), "no opponent found&acquireid=3");
}

TEST_F(CashPlatformTest, ScriptedErrorsMalformedLinesResetsAndDropsComeOnceEach)
{
    platform.ScriptError("login", 102, "not activated", "http://activate.example:8080/x");
    platform.ScriptLine("acquiregame", "errorcode=0");
    platform.ScriptError("valgetrace", 42, "busy");
    EXPECT_EQ(One("command=login&nick=Ann&password=digest"),
              "1errorcode=102&errormessage=not activated&errorurl=http://activate.example:8080/x");
    EXPECT_EQ(Batch({"command=login&nick=Ann&password=digest"}).size(), 2u);
    EXPECT_EQ(One("command=acquiregame&ante=0&mode=0&acquireid=1"), "1errorcode=0");
    EXPECT_EQ(One("command=vallogin"), "1errorcode=0");
    EXPECT_EQ(One("command=valgetrace"), "1errorcode=42&errormessage=busy");
    EXPECT_EQ(One("command=valgetrace"), "1errorcode=1000&errormessage=nothing to validate");

    // A reset answers the next batch that holds requests and leaves it
    // unhandled; the keep-alive before it does not use it up.
    platform.ScriptReset();
    const std::size_t recorded = platform.GetRecord().size();
    EXPECT_TRUE(Batch({}).empty());
    EXPECT_EQ(Batch({"command=logout"}), (std::vector<std::string>{"3"}));
    EXPECT_EQ(platform.GetRecord().size(), recorded);
    bool dropped = true;
    EXPECT_EQ(Batch({"command=logout"}, &dropped), (std::vector<std::string>{"1errorcode=0"}));
    EXPECT_FALSE(dropped);

    platform.ScriptDrop();
    EXPECT_EQ(Batch({"command=logout"}, &dropped), (std::vector<std::string>{"1errorcode=0"}));
    EXPECT_TRUE(dropped);
    Batch({"command=logout"}, &dropped);
    EXPECT_FALSE(dropped);
}

// Pushes at any moment go through the sink to the session they are for:
// an account's update to the session it is logged in on.
TEST_F(CashPlatformTest, PushesGoThroughTheSinkToTheirSessionAtAnyMoment)
{
    std::vector<std::pair<CashPlatform::Session, std::string>> pushed;
    platform.SetPushSink([&](CashPlatform::Session to, const std::string& packet) { pushed.emplace_back(to, packet); });
    EXPECT_FALSE(platform.PushUpdate("nobody"));
    EXPECT_FALSE(platform.PushUpdate("Ann")) << "not logged in anywhere";
    session = 7;
    LogIn();
    EXPECT_TRUE(platform.PushUpdate("Ann"));
    platform.Push(3, CashPlatform::MakeGameAvailable(5, 0, "go?"));
    ASSERT_EQ(pushed.size(), 2u);
    EXPECT_EQ(pushed[0].first, 7u);
    EXPECT_EQ(pushed[0].second,
              "2command=update&balance=50.00&ante0=1.00&ante1=2.00&ante2=5.00&toptime=0&toptimefast=0"
              "&toptimeslow=0");
    EXPECT_EQ(pushed[1].first, 3u);
    EXPECT_EQ(pushed[1].second, "2command=gameavailable&errorcode=0&acquireid=5&message=go?");
}

// Two players in cash games at once, each on a session of its own: their
// games and results stay apart. A login of an account on another session
// takes it over (the session before is logged out), and a session that ends
// gives its race to validate back.
TEST_F(CashPlatformTest, SessionsOfSeveralPlayersAreServedAtOnce)
{
    AddBobAndTwoOpponents();
    const auto on = [&](CashPlatform::Session which, const std::string& line)
    {
        session = which;
        return One(line);
    };
    platform.NewSession(1);
    platform.NewSession(2);
    ASSERT_EQ(on(1, "command=login&nick=Ann&password=digest&edition=full").substr(0, 12), "1errorcode=0");
    ASSERT_EQ(on(2, "command=login&nick=Bob&password=bobdigest&edition=full").substr(0, 12), "1errorcode=0");
    on(1, "command=acquiregame&ante=0&mode=0&acquireid=1");
    on(2, "command=acquiregame&ante=1&mode=0&acquireid=1");
    EXPECT_EQ(on(1, "command=confirmgame").substr(0, 22), "1errorcode=0&hash=1001");
    EXPECT_EQ(on(2, "command=confirmgame").substr(0, 22), "1errorcode=0&hash=1002");
    EXPECT_EQ(on(2, Proven("command=finishedrace&finished=1&time=60000&crashes=0", "Bob")),
              "1errorcode=0&message=You won.");

    // Ann's game goes on from a new session; the old one is not logged in
    // any more.
    platform.NewSession(3);
    ASSERT_EQ(on(3, "command=login&nick=Ann&password=digest&edition=full").substr(0, 12), "1errorcode=0");
    EXPECT_EQ(on(1, "command=finishedrace&finished=1&time=60000&crashes=0&data=old"),
              "1errorcode=1&errormessage=no game confirmed");
    EXPECT_EQ(on(3, Proven("command=finishedrace&finished=1&time=60000&crashes=0", "Ann")),
              "1errorcode=0&message=You lost.");
    EXPECT_EQ(OnlyMatch("Ann", "1001", "49.00").data0, CashRun("Ann", 60000, true, 1001));
    OnlyMatch("Bob", "1002", "7.00");

    // A race given out to a session that ends waits for the next one; one
    // given out to a session that goes on is not given out twice.
    platform.NewSession(4);
    platform.NewSession(5);
    EXPECT_EQ(on(4, "command=vallogin"), "1errorcode=0");
    EXPECT_EQ(on(5, "command=vallogin"), "1errorcode=0");
    EXPECT_EQ(on(4, "command=valgetrace").substr(0, 22), "1errorcode=0&hash=1002");
    EXPECT_EQ(on(5, "command=valgetrace").substr(0, 22), "1errorcode=0&hash=1001");
    EXPECT_EQ(on(1, "command=valgetrace"), "1errorcode=1&errormessage=not logged in");
    platform.EndSession(4);
    EXPECT_EQ(on(5, "command=valsetrace&isvalid=1&comment=ok"), "1errorcode=0");
    EXPECT_EQ(on(5, "command=valgetrace").substr(0, 22), "1errorcode=0&hash=1002");
    // Asked again before its verdict, the session gets the same race: none
    // is dropped.
    EXPECT_EQ(on(5, "command=valgetrace").substr(0, 22), "1errorcode=0&hash=1002");
    EXPECT_EQ(on(5, "command=valsetrace&isvalid=0&comment=no"), "1errorcode=0");
    EXPECT_EQ(on(5, "command=valgetrace"), "1errorcode=1000&errormessage=nothing to validate");
    ASSERT_EQ(platform.GetVerdicts().size(), 2u);
    EXPECT_EQ(platform.GetVerdicts()[1].hash, 1002);
}

// A confirmed game the player walks away from with a new acquisition ends
// as given up: a lost match, the stake on the opponent's balance when the
// opponent plays here, even when the new stake is then beyond the balance.
TEST_F(CashPlatformTest, ANewAcquisitionGivesTheConfirmedGameUpWithItsStake)
{
    CashPlatform::Account fast;
    fast.nick = "Fast";
    fast.locked = true;
    platform.AddAccount(fast);
    AddBobAndTwoOpponents();
    session = 2;
    ASSERT_EQ(One("command=login&nick=Bob&password=bobdigest&edition=full").substr(0, 12), "1errorcode=0");
    ASSERT_EQ(Batch({"command=acquiregame&ante=2&mode=0&acquireid=1"}).at(0).substr(0, 12), "1errorcode=0");
    ASSERT_EQ(One("command=confirmgame").substr(0, 22), "1errorcode=0&hash=1001");
    // Bob's 5.00 are staked; after the give-up he holds nothing, which
    // covers no new game.
    const std::vector<std::string> packets = Batch({"command=acquiregame&ante=0&mode=0&acquireid=2"});
    ASSERT_EQ(packets.size(), 2u);
    EXPECT_EQ(packets[0],
              "1errorcode=202&errormessage=Your balance of 0.00 does not cover the stake of 1.00.");
    EXPECT_NE(packets[1].find("&balance=0.00&"), std::string::npos) << packets[1];
    const CashPlatform::Match match = OnlyMatch("Bob", "1001", "0.00");
    EXPECT_EQ(match.state, "lost");
    EXPECT_EQ(match.ownStatus, "gave up");
    EXPECT_EQ(match.profit, "-5.00");
    CashPlatform::Account opponent;
    ASSERT_TRUE(platform.GetAccount("Fast", opponent));
    EXPECT_EQ(opponent.balance, "25.00");
    EXPECT_EQ(One("command=finishedrace&finished=1&time=1000&crashes=0&data=late"),
              "1errorcode=1&errormessage=no game confirmed");
    // A locked account logs in with no password.
    for (const char* password : {"", "!locked"})
        EXPECT_EQ(One(std::string("command=login&nick=Fast&password=") + password),
                  "1errorcode=100&errormessage=wrong nickname or password");
}

// Validation is served to the operator's sessions only, once they are
// named.
TEST_F(CashPlatformTest, ValidationIsServedToTheOperatorsSessionsOnly)
{
    platform.SetOperatorSessions([](CashPlatform::Session which) { return which == 9; });
    EXPECT_EQ(One("command=vallogin&trackid=18"), "1errorcode=1&errormessage=validation is the operator's");
    EXPECT_EQ(One("command=valgetrace"), "1errorcode=1&errormessage=not logged in");
    session = 9;
    EXPECT_EQ(One("command=vallogin&trackid=18"), "1errorcode=0");
}

} // namespace

// Another process holds the database's write lock: a batch that writes
// waits for it (here as long as it holds it), and meanwhile another
// player's batches that only read are answered.
TEST_F(CashPlatformTest, ABatchWaitingForTheDatabaseHoldsNoOtherPlayer)
{
    const std::string folder = MakeTempDirectory("cashlock");
    ASSERT_FALSE(folder.empty());
    Fm3::ServerDatabase database;
    std::string error;
    ASSERT_TRUE(database.Open(folder + "/gameserver.sqlite", error)) << error;
    ASSERT_TRUE(platform.UseDatabase(&database, error)) << error;
    database.SetBusyTimeout(20000);
    AddBobAndTwoOpponents();
    LogIn();
    bool drop = false;
    ASSERT_EQ(platform.Handle(2, "command=login&nick=Bob&password=bobdigest&edition=full", drop).at(0).substr(0, 12),
              "1errorcode=0");

    sqlite3* other = nullptr;
    ASSERT_EQ(sqlite3_open((folder + "/gameserver.sqlite").c_str(), &other), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(other, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr), SQLITE_OK);
    std::atomic<bool> answered{false};
    std::string acquired;
    std::thread writer(
        [&]
        {
            acquired = One("command=acquiregame&ante=0&mode=0&acquireid=1");
            answered = true;
        });
    // Bob's reads are answered while Ann's write waits.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(platform.Handle(2, "command=getgame&gameid=1", drop).at(0), "1errorcode=1&errormessage=no such game");
    EXPECT_EQ(platform.Handle(2, "command=logout", drop).at(0), "1errorcode=0");
    EXPECT_FALSE(answered.load()) << "the write did not wait for the lock";
    ASSERT_EQ(sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(other);
    writer.join();
    EXPECT_EQ(acquired.substr(0, 12), "1errorcode=0");
    EXPECT_EQ(One("command=confirmgame").substr(0, 12), "1errorcode=0");
}

// An account without a deposit page of its own is sent the platform's.
TEST_F(CashPlatformTest, ALoginNamesTheDepositPage)
{
    CashPlatform::Account plain;
    plain.nick = "Bea";
    plain.password = "bd";
    platform.AddAccount(plain);
    platform.SetDepositPage("http://127.0.0.1:8123/deposit");
    EXPECT_EQ(One("command=login&nick=Bea&password=bd&edition=full"),
              "1errorcode=0&motd=&depositurl=http://127.0.0.1:8123/deposit");
    LogIn();
}

// A session logged in in German reads the platform's texts, amounts and
// match words in German; the stored values stay as they are.
TEST_F(CashPlatformTest, AGermanLoginReadsGermanTextsAndAmounts)
{
    EXPECT_EQ(One("command=login&nick=Ann&password=wrong&edition=full&language=de"),
              "1errorcode=100&errormessage=Falscher Spitzname oder falsches Passwort.");
    const std::vector<std::string> login =
        Batch({"command=login&nick=Ann&password=digest&edition=full&language=de"});
    ASSERT_EQ(login.size(), 2u);
    EXPECT_NE(login[1].find("&balance=50,00&"), std::string::npos) << login[1];
    const std::vector<std::string> none = Batch({"command=acquiregame&ante=0&mode=0&acquireid=3"});
    ASSERT_EQ(none.size(), 2u);
    EXPECT_EQ(none[0], "1errorcode=0&alternative=Gerade kein Gegner da: versuche die andere Spielart.");
    EXPECT_EQ(none[1], "2command=gameavailable&errorcode=300&errormessage=Kein Gegner gefunden.&acquireid=3");
    platform.AddOpponent({"Rival", "ghost", 61000, ""});
    const std::vector<std::string> offered = Batch({"command=acquiregame&ante=0&mode=0&acquireid=4"});
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(offered[1], "2command=gameavailable&errorcode=0&acquireid=4&message=Gegen Rival fahren?");
    ASSERT_EQ(One("command=confirmgame").substr(0, 12), "1errorcode=0");
    const std::vector<std::string> finished =
        Batch({Proven("command=finishedrace&finished=0&time=20000&crashes=0", "Ann")});
    ASSERT_EQ(finished.size(), 2u);
    EXPECT_EQ(finished[0], "1errorcode=0&message=Du hast verloren.");
    CashPlatform::Account account;
    ASSERT_TRUE(platform.GetAccount("Ann", account));
    const std::string ante = account.matches.at(0).ante;
    EXPECT_EQ(account.matches[0].state, "lost");
    EXPECT_NE(ante.find('.'), std::string::npos);
    std::string german = ante;
    german[german.find('.')] = ',';
    EXPECT_NE(finished[1].find("&state0=verloren&ma0=" + german + "&"), std::string::npos) << finished[1];
    EXPECT_NE(finished[1].find("&ms0=aufgegeben&os0=im Ziel&"), std::string::npos) << finished[1];
}
