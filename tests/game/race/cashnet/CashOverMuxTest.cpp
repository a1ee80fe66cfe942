// The cash commands and pushes against the cash platform behind the
// loopback multiplexer, over an encrypted TCP session.

#include "CashTestSupport.h"

#include "engine/network/mmx/MmxResponseEvent.h"
#include "engine/network/mux/MuxManager.h"
#include "engine/network/mux/MuxSettings.h"
#include "engine/runtime/app/ParameterList.h"
#include "game/race/cashnet/CashCmdAcquireGame.h"
#include "game/race/cashnet/CashCmdLogin.h"
#include "game/race/cashnet/CashPushEventGameAvailable.h"
#include "game/race/cashnet/CashPushEventUpdate.h"
#include "game/settings/profile/Profile.h"
#include "game/settings/profile/ProfileConfig.h"
#include "tools/servers/CashServer.h"

#include <tinyxml.h>

#include <algorithm>
#include <chrono>
#include <thread>

namespace CashTesting
{

using Fm3::String;

namespace CashOverMuxTesting
{

// Runs a real client session against a cash server in the test's own process. SetUp starts the
// server and stores its multiplexer settings in the memory file system, and a test then opens a
// connection, queues a request, sends the batch and pumps updates. Answers arrive at the recording
// state in owner, pushes and connection events at the application. The multiplexer manager and the
// push makers are shared by the whole process, so TearDown puts them back.
class CashOverMuxTest : public CashFixture
{
protected:
    void SetUp() override
    {
        CashFixture::SetUp();
        ASSERT_TRUE(cash.Start());
        files->files[Fm3::MuxSettings::FileName] = cash.MakeMuxConfig();
        // The manager is a singleton, so anything an earlier test left in it has to go before a
        // session is opened with the settings just stored.
        Fm3::MuxManager::Instance().Destroy();
        Fm3::GameConnection::SetPushEventMakers(&CashPushEventUpdate::Create, &CashPushEventGameAvailable::Create);
        application.parameters.Set(String("edition"), String("demo"));
        application.parameters.Set(String("language"), String("en"));
        // The same nickname as the accounts below: the UTF-16 U+00F6 here is the two bytes C3 B6
        // in their UTF-8 nick.
        ASSERT_TRUE(ProfileConfig::SetNickname(&profile, u"J\u00f6rg"));
        ASSERT_TRUE(ProfileConfig::SetPasswords(&profile, String("0123456789abcdef0123456789abcdef"), String("l")));
    }

    void TearDown() override
    {
        // The session goes down before the server it talks to, and the base class comes last
        // because it deletes the mode and releases owner.
        Fm3::MuxManager::Instance().Destroy();
        Fm3::MuxManager::Instance().SetListener(nullptr);
        Fm3::GameConnection::SetPushEventMakers(nullptr, nullptr);
        cash.Stop();
        CashFixture::TearDown();
    }

    // Updates the connection until the condition holds; false after ten
    // seconds.
    bool Pump(Fm3::GameConnection& connection, const std::function<bool()>& condition)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        for (;;)
        {
            // The same now goes in on every pass, so game time stands still here while the
            // deadline runs on the steady clock. Waiting that depends on game time needs a loop
            // that advances now.
            connection.Update(now);
            // Tested after the update and before the deadline, so at least one update always runs
            // and a late success still counts.
            if (condition())
                return true;
            if (std::chrono::steady_clock::now() > end)
                return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
    }

    // Returns void because ASSERT_TRUE needs that. It can be called again on the same connection
    // after the session has closed or been destroyed.
    void Open(Fm3::GameConnection& connection)
    {
        connection.SetServer("127.0.0.1", cash.GetPort(), 199);
        connection.OpenEncrypted();
        ASSERT_TRUE(Pump(connection, [&] { return connection.IsOpen(); }));
        EXPECT_EQ(Fm3::MuxManager::Instance().GetState(), Fm3::MuxManager::TcpOpen);
    }

    Fm3::CashServer cash;
    // Must stay declared before profile, which is built with a pointer to it; members are
    // constructed in this order and destroyed in reverse.
    TiXmlElement element{"profile"};
    Profile profile{&element, String("joerg")};
    double now = 100.0;
};

} // namespace CashOverMuxTesting

using namespace CashOverMuxTesting;

TEST_F(CashOverMuxTest, LoginIsAnsweredAndTheLobbyDataFollowsAsAnUpdate)
{
    Fm3::CashPlatform::Account account;
    account.nick = "J\xc3\xb6rg";
    account.password = "0123456789abcdef0123456789abcdef";
    account.balance = "12.50";
    // An empty ante between two filled ones. The other two keep the account's own defaults, so the
    // lobby text below reads "1.00||5.00".
    account.antes[1] = "";
    account.topTime = 83456;
    account.motd = "Hello; welcome";
    // The address contains & and =, the characters that separate pairs on the wire, so it arrives
    // whole only if values are escaped. The & in the opponents' nicks tests the same for the push.
    account.depositUrl = "http://pay.example/deposit?a=1&b=2";
    // One match more than the update event takes: m0 to m4 arrive and m5 is dropped.
    for (int i = 0; i < 6; ++i)
    {
        Fm3::CashPlatform::Match match;
        match.id = "m" + std::to_string(i);
        match.opponentNick = "Rival&" + std::to_string(i);
        match.ownTime = 60000 + i;
        match.ownCrashes = i;
        account.matches.push_back(match);
    }
    cash.GetPlatform().AddAccount(account);

    Fm3::GameConnection connection;
    Open(connection);
    // A start value that no account has, so a missing answer can be told from an empty message.
    std::string motd = "(no answer)";
    std::string depositUrl;
    owner->onEvent = [&](Fm3::Event* event)
    {
        auto* answer = dynamic_cast<Fm3::MmxResponseEvent*>(event);
        // The answer event carries the request it belongs to, and the login's results are read
        // from that command.
        auto* login = answer ? dynamic_cast<CashCmdLogin*>(answer->mpRequest) : nullptr;
        if (!login)
            return;
        motd = Narrow(login->GetMotd());
        depositUrl = login->GetDepositUrl().GetText();
    };
    std::vector<std::string> matches;
    std::string lobby;
    application.onEvent = [&](Fm3::Event* event)
    {
        // The application also receives the connection's own events, such as the opened event, so
        // everything but the update is passed over.
        auto* update = dynamic_cast<CashPushEventUpdate*>(event);
        if (!update)
            return;
        lobby = Narrow(update->balance) + " " + Narrow(update->antes[0]) + "|" + Narrow(update->antes[1]) + "|" +
                Narrow(update->antes[2]) + " " + std::to_string(update->topTime);
        for (int i = 0; i < update->matches.GetQuantity(); ++i)
        {
            const CashGameInfo& match = update->matches[i];
            matches.push_back(Narrow(match.matchId) + " " + Narrow(match.opponent.name) + " " +
                              std::to_string(match.own.secondTime) + " " + Narrow(match.own.crashesText));
        }
    };

    connection.AddRequest(CashCmdLogin::Create(owner.Get(), &profile, String("1.2.3"), true));
    connection.SendBatch();
    // Waits for the matches alone. The checks of motd and depositUrl right after it therefore also
    // require the login's answer to have been delivered before the update.
    ASSERT_TRUE(Pump(connection, [&] { return !matches.empty(); }));
    EXPECT_EQ(motd, "Hello; welcome");
    EXPECT_EQ(depositUrl, "http://pay.example/deposit?a=1&b=2");
    EXPECT_EQ(lobby, "12.50 1.00||5.00 83456");
    EXPECT_EQ(matches, (std::vector<std::string>{"m0 Rival&0 60000 0", "m1 Rival&1 60001 1", "m2 Rival&2 60002 2",
                                                 "m3 Rival&3 60003 3", "m4 Rival&4 60004 4"}));
    // The server read the login's pairs in their order.
    const std::vector<Fm3::CashPlatform::Pairs> record = cash.GetPlatform().GetRecord();
    // One request was sent, so one record is expected; the assertion also guards the access to
    // record[0].
    ASSERT_EQ(record.size(), 1u);
    std::vector<std::string> names;
    for (const auto& pair : record[0])
        names.push_back(pair.first);
    EXPECT_EQ(names, (std::vector<std::string>{"command", "nick", "password", "developer", "versionhash",
                                               "physicsversion", "language", "edition", "installationid",
                                               "hardwareinfo"}));
    // Ends the session while the locals that the two handlers capture by reference still exist.
    connection.Destroy();
}

TEST_F(CashOverMuxTest, ReplyWithoutItsRequiredFieldClosesTheSessionAndALaterLoginGoesThrough)
{
    Fm3::CashPlatform::Account account;
    account.nick = "J\xc3\xb6rg";
    account.password = "0123456789abcdef0123456789abcdef";
    cash.GetPlatform().AddAccount(account);
    // Scripts the platform's reply to this command. It reports no error but carries nothing else,
    // so the command cannot be completed from it.
    cash.GetPlatform().ScriptLine("acquiregame", "errorcode=0");

    Fm3::GameConnection connection;
    Open(connection);
    connection.AddRequest(new CashCmdAcquireGame(owner.Get(), 1, 0, 7));
    connection.SendBatch();
    ASSERT_TRUE(Pump(connection, [&] { return connection.IsClosed(); }));
    // The whole sequence is compared: the session opens and closes, with no bad connection event
    // between or after.
    EXPECT_EQ(application.received, (std::vector<std::string>{"Fm3.MmxOpenedEvent", "Fm3.MmxConnectionClosedEvent"}));
    // The failed request is not reported to its owner as a response.
    EXPECT_TRUE(owner->events.empty());

    Open(connection);
    connection.AddRequest(CashCmdLogin::Create(owner.Get(), &profile, String("1.2.3"), true));
    connection.SendBatch();
    ASSERT_TRUE(Pump(connection, [&] { return !owner->events.empty(); }));
    EXPECT_EQ(owner->events, (std::vector<std::string>{"Fm3.MmxResponseEvent"}));
    connection.Destroy();
}

TEST_F(CashOverMuxTest, ServerRestartedWithNewKeysIsReachedByTheNextSessionFromItsRewrittenSettings)
{
    Fm3::CashPlatform::Account account;
    account.nick = "J\xc3\xb6rg";
    account.password = "0123456789abcdef0123456789abcdef";
    cash.GetPlatform().AddAccount(account);
    Fm3::GameConnection connection;
    Open(connection);
    auto logIn = [&]
    {
        // Forgets earlier answers; otherwise the second login would succeed at once on the event
        // left by the first.
        owner->events.clear();
        connection.AddRequest(CashCmdLogin::Create(owner.Get(), &profile, String("1.2.3"), true));
        connection.SendBatch();
        return Pump(connection, [&] { return !owner->events.empty(); });
    };
    ASSERT_TRUE(logIn());

    // The server comes back with a new key pair and preamble and writes
    // them where the game reads its settings. The session is gone with the
    // old server: the transport's reconnects fail until it gives up.
    ASSERT_TRUE(cash.GetMux().Restart(true, Fm3::CashServer::MakePreamble()));
    // Has to follow the restart, so that the stored settings are made from the server's new keys
    // and preamble.
    files->files[Fm3::MuxSettings::FileName] = cash.MakeMuxConfig();
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!connection.HasGivenUp() && std::chrono::steady_clock::now() < end)
    {
        // Game time moves 0.5 for about every 2 ms of real time, so the waits between reconnects
        // pass quickly. Pump would not do here, since it leaves now unchanged.
        now += 0.5;
        connection.Update(now);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(connection.HasGivenUp());
    // However many reconnects fail, the application is told once.
    EXPECT_EQ(
        std::count(application.received.begin(), application.received.end(), "Fm3.MmxBadConnectionEvent"), 1);

    // A new session reads the settings again and logs in.
    connection.Destroy();
    Open(connection);
    // The settings in use hold the new preamble, so they were read again and not kept from the
    // first session.
    EXPECT_EQ(std::string(Fm3::MuxSettings::Get().preamble.GetText()), cash.GetMux().GetPreambleHex());
    ASSERT_TRUE(logIn());
    EXPECT_EQ(owner->events, (std::vector<std::string>{"Fm3.MmxResponseEvent"}));
    connection.Destroy();
}

} // namespace CashTesting
