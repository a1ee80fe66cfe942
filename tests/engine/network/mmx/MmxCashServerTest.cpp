// The game connection against the cash platform served on a thread of its
// own: over TCP, and over "/mux" on the same port when the platform refuses
// the TCP session; answers, pushes, resets and reconnects as the client
// sees them.

#include "MmxTestSupport.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/foundation/core/TextUtils.h"
#include "engine/network/http/HTTPMuxConnection.h"
#include "engine/platform/TempDirectory.h"
#include "tools/servers/CashServer.h"

#include <cstdlib>
#include <unistd.h>

using namespace Fm3;
using namespace MmxTest;

namespace
{

using Pairs = CashPlatform::Pairs;

// The login's parameters in the order the cash login sends them.
const Pairs LoginParameters = {{"command", "login"},
                               {"nick", "J\xc3\xb6rg&Co"},
                               {"password", "0123456789abcdef0123456789abcdef"},
                               {"developer", "0"},
                               {"versionhash", "a=b;c\\d"},
                               {"physicsversion", "1"},
                               {"language", "de"},
                               {"edition", "full"},
                               {"installationid", "ABEiM0RVZneImaq7zN3u/w=="},
                               {"hardwareinfo", "MQAAAA\nbzip"}};

// A request built from pairs: the first is the command.
CountedRequest* MakeRequest(ModeState* owner, const Pairs& pairs)
{
    auto* request = new CountedRequest(owner, pairs.front().second.c_str());
    for (std::size_t i = 1; i < pairs.size(); ++i)
    {
        std::u16string value;
        Utf8ToWide(value, pairs[i].second);
        request->GetRequestList().Add(pairs[i].first.c_str(), value);
    }
    return request;
}

class MmxCashServerTest : public MmxHttpFixture
{
protected:
    void SetUp() override
    {
        MmxHttpFixture::SetUp();
        CashPlatform::Account account;
        account.nick = "J\xc3\xb6rg&Co";
        account.password = LoginParameters[2].second;
        account.motd = "Hello; welcome=1";
        account.depositUrl = "http://pay.example/deposit?a=1&b=2";
        platform().AddAccount(account);
        ASSERT_TRUE(cash.Start());
    }

    void StopServer() override { cash.Stop(); }

    CashPlatform& platform() { return cash.GetPlatform(); }

    // Updates the connection until the condition holds, the injected time
    // going on by step each round; false after ten seconds.
    bool Pump(GameConnection& connection, const std::function<bool()>& condition, double step = 0.0)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            connection.Update(now);
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            now += step;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    void Open(GameConnection& connection, bool overHttp)
    {
        cash.GetMux().RefuseSessions(overHttp);
        const int sessions = cash.GetMux().GetSessionCount();
        connection.SetServer("127.0.0.1", cash.GetPort(), 199);
        connection.OpenEncrypted();
        ASSERT_TRUE(Pump(connection, [&] { return connection.IsOpen(); }));
        EXPECT_EQ(MuxManager::Instance().GetState(), overHttp ? MuxManager::HttpOpen : MuxManager::TcpOpen);
        EXPECT_EQ(cash.GetMux().GetSessionCount(), sessions + (overHttp ? 0 : 1));
        EXPECT_EQ(cash.GetHttp().HasSessionKey(), overHttp);
    }

    // Sends one batch of these requests and waits for the answers.
    bool Send(GameConnection& connection, const std::vector<Pairs>& requests)
    {
        const std::size_t before = owner->answers.size();
        for (const Pairs& pairs : requests)
            connection.AddRequest(MakeRequest(owner, pairs));
        connection.SendBatch();
        return Pump(connection, [&] { return owner->answers.size() == before + requests.size(); });
    }

    CashServer cash;
};

TEST_F(MmxCashServerTest, LoginAndLogoutAreAnsweredInOrderOverTcpAndOverMux)
{
    for (bool overHttp : {false, true})
    {
        SCOPED_TRACE(overHttp ? "over /mux" : "over TCP");
        owner->answers.clear();
        application.received.clear();
        const std::size_t recorded = platform().GetRecord().size();
        GameConnection connection;
        Open(connection, overHttp);
        ASSERT_TRUE(connection.IsEncrypted());

        ASSERT_TRUE(Send(connection, {LoginParameters, {{"command", "logout"}}}));
        EXPECT_EQ(owner->answers[0], "login:errorcode=0&motd=Hello\\59 welcome\\611"
                                     "&depositurl=http://pay.example/deposit?a\\611\\38b\\612");
        EXPECT_EQ(owner->answers[1], "logout:errorcode=0");
        EXPECT_EQ(CountedRequest::alive, 0);
        // What the server decoded: the login's parameters in their order.
        const std::vector<Pairs> record = platform().GetRecord();
        ASSERT_EQ(record.size(), recorded + 2);
        EXPECT_EQ(record[recorded], LoginParameters);
        EXPECT_EQ(record[recorded + 1], (Pairs{{"command", "logout"}}));
        // The lobby's data follows the login.
        ASSERT_TRUE(Pump(connection, [&] { return application.Count("MmxTest.UpdateEvent") == 1; }));

        // The keep-alive after 60 s is no request: nothing is recorded or
        // answered.
        now += 61.0;
        ASSERT_TRUE(Pump(connection, [&] { return overHttp ? cash.GetHttp().GetPacketCount() == 2 : true; }));
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        connection.Update(now);
        EXPECT_EQ(platform().GetRecord().size(), recorded + 2);
        EXPECT_EQ(owner->answers.size(), 2u);

        connection.Destroy();
        MuxManager::Instance().Destroy();
    }
}

TEST_F(MmxCashServerTest, UpdateAndGameAvailablePushesArriveWithEveryPair)
{
    CashPlatform::Account account;
    account.nick = "Pusher";
    account.password = "p";
    account.balance = "12.50";
    account.topTime = 83456;
    for (int i = 0; i < 6; ++i)
    {
        CashPlatform::Match match;
        match.id = "m" + std::to_string(i);
        match.opponentNick = i == 2 ? "A&B=C;D\\E\nF" : "\xc3\xa9lise";
        match.ownTime = 60000 + i;
        account.matches.push_back(match);
    }
    platform().AddAccount(account);
    platform().AddOpponent({"Rival", "racedata", 61000, "Race against Rival?"});

    GameConnection connection;
    Open(connection, false);
    ASSERT_TRUE(Send(connection, {{{"command", "login"}, {"nick", "Pusher"}, {"password", "p"}}}));
    ASSERT_TRUE(Pump(connection, [&] { return application.Count("MmxTest.UpdateEvent") == 1; }));

    // A push at any moment, of an account with six matches: one event,
    // every pair, the five newest matches (those the lobby shows).
    application.received.clear();
    ASSERT_TRUE(platform().PushUpdate("Pusher"));
    ASSERT_TRUE(Pump(connection, [&] { return application.Count("MmxTest.UpdateEvent") == 1; }));
    const std::string update = platform().MakeUpdate("Pusher");
    EXPECT_EQ(application.received.back(), "MmxTest.UpdateEvent " + update.substr(1));
    EXPECT_NE(update.find("&matchid4=m4&"), std::string::npos);
    EXPECT_EQ(update.find("&matchid5="), std::string::npos);
    EXPECT_NE(update.find("&on2=A\\38B\\61C\\59D\\92E\\10F&"), std::string::npos);

    // The offer for the acquisition just made, then none for the next one.
    for (const auto& [acquireId, expected] : std::vector<std::pair<std::string, std::string>>{
             {"7", "errorcode=0&acquireid=7&message=Race against Rival?"},
             {"8", "errorcode=300&errormessage=no opponent found&acquireid=8"}})
    {
        application.received.clear();
        ASSERT_TRUE(
            Send(connection,
                 {{{"command", "acquiregame"}, {"ante", "1"}, {"mode", "0"}, {"acquireid", acquireId}}}));
        EXPECT_EQ(owner->answers.back().rfind("acquiregame:errorcode=0&alternative=", 0), 0u);
        ASSERT_TRUE(Pump(connection, [&] { return application.Count("MmxTest.GameAvailableEvent") == 1; }));
        EXPECT_EQ(application.received.back(),
                  "MmxTest.GameAvailableEvent command=gameavailable&" + expected);
    }
    connection.Destroy();
}

TEST_F(MmxCashServerTest, ResetInTheMiddleOfABatchIsAnsweredOnceAfterResend)
{
    GameConnection connection;
    Open(connection, false);
    platform().ScriptReset();
    connection.AddRequest(MakeRequest(owner, LoginParameters));
    connection.AddRequest(MakeRequest(owner, {{"command", "logout"}}));
    connection.SendBatch();
    ASSERT_TRUE(Pump(connection, [&] { return connection.IsBadConnection(); }));
    EXPECT_EQ(application.Count("Fm3.MmxBadConnectionEvent"), 1);
    EXPECT_TRUE(owner->answers.empty());
    EXPECT_TRUE(platform().GetRecord().empty());

    connection.Resend();
    EXPECT_FALSE(connection.IsBadConnection());
    ASSERT_TRUE(Pump(connection, [&] { return owner->answers.size() == 2; }));
    EXPECT_EQ(owner->answers[1], "logout:errorcode=0");
    // Later rounds bring no second answer.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connection.Update(now);
    EXPECT_EQ(owner->answers.size(), 2u);
    EXPECT_EQ(platform().GetRecord().size(), 2u);
    EXPECT_EQ(CountedRequest::alive, 0);
    connection.Destroy();
}

TEST_F(MmxCashServerTest, PacketLostWithTheConnectionIsSentAgainAfterTheReconnect)
{
    GameConnection connection;
    Open(connection, false);
    cash.GetMux().LoseNextPacket();
    connection.AddRequest(MakeRequest(owner, LoginParameters));
    connection.AddRequest(MakeRequest(owner, {{"command", "logout"}}));
    connection.SendBatch();
    ASSERT_TRUE(Pump(connection, [&] { return connection.IsBadConnection(); }));
    // The server confirms the reconnect with the packets it read (none):
    // the client sends the batch again, with its number.
    ASSERT_TRUE(Pump(
        connection, [&] { return owner->answers.size() == 2; }, 0.5));
    EXPECT_EQ(owner->answers[1], "logout:errorcode=0");
    EXPECT_EQ(cash.GetMux().GetReconnectCount(), 1);
    const std::vector<Pairs> record = platform().GetRecord();
    ASSERT_EQ(record.size(), 2u);
    EXPECT_EQ(record[0], LoginParameters);
    connection.Destroy();
}

TEST_F(MmxCashServerTest, AnswerLostWithTheConnectionArrivesAfterTheReconnect)
{
    GameConnection connection;
    Open(connection, false);
    // The batch is handled, then the connection drops before its answer.
    platform().ScriptDrop();
    connection.AddRequest(MakeRequest(owner, {{"command", "vallogin"}, {"trackid", "18"}}));
    connection.SendBatch();
    ASSERT_TRUE(Pump(connection, [&] { return connection.IsBadConnection(); }));
    EXPECT_TRUE(owner->answers.empty());
    // The transport reconnects 2 s later; the server sends what was missed.
    ASSERT_TRUE(Pump(
        connection, [&] { return owner->answers.size() == 1; }, 0.5));
    EXPECT_EQ(owner->answers[0], "vallogin:errorcode=0");
    EXPECT_EQ(cash.GetMux().GetReconnectCount(), 1);
    EXPECT_EQ(cash.GetMux().GetSessionCount(), 1);

    // The connection goes on: a request after the reconnect, and a drop the
    // test asks for while idle.
    ASSERT_TRUE(Send(connection, {{{"command", "valgetrace"}}}));
    EXPECT_EQ(owner->answers[1], "valgetrace:errorcode=1000&errormessage=nothing to validate");
    cash.GetMux().DropConnection();
    platform().AddRace({4711, "data", 59000});
    ASSERT_TRUE(Pump(
        connection, [&] { return cash.GetMux().GetReconnectCount() == 2 && connection.IsOpen(); }, 0.5));
    ASSERT_TRUE(Send(connection, {{{"command", "valgetrace"}}}));
    EXPECT_EQ(owner->answers[2], "valgetrace:errorcode=0&hash=4711&data=data&besttime=59000");
    EXPECT_EQ(platform().GetRecord().size(), 3u);
    connection.Destroy();
}

TEST_F(MmxCashServerTest, AnswerLostOverMuxArrivesOnce)
{
    GameConnection connection;
    Open(connection, true);
    // The request that carried the batch gets no answer at all.
    platform().ScriptDrop();
    connection.AddRequest(MakeRequest(owner, {{"command", "logout"}}));
    connection.SendBatch();
    ASSERT_TRUE(Pump(
        connection, [&] { return owner->answers.size() == 1; }, 0.5));
    EXPECT_EQ(owner->answers[0], "logout:errorcode=0");
    EXPECT_EQ(platform().GetRecord().size(), 1u);
    // The answer comes with a receive or with the packet sent again (which
    // the emulator knows), once either way.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    connection.Update(now);
    EXPECT_EQ(owner->answers.size(), 1u);
    connection.Destroy();
}

} // namespace
