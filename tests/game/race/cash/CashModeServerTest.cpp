// The cash mode against the cash platform behind the loopback multiplexer:
// the login and the lobby's update push travel an encrypted TCP session.

#include "engine/foundation/LineCapture.h"
#include "game/race/cash/CashProfileFixture.h"
#include "game/race/cash/CashServerSupport.h"

#include "engine/foundation/log/ServiceLogCategories.h"
#include "engine/network/mux/MuxManager.h"
#include "engine/runtime/mode/ModeStack.h"
#include "game/race/cash/StateCashLogin.h"
#include "game/race/cashnet/CashCmdLogin.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>

using namespace RaceTesting;

namespace CashServerTesting
{

// The profile and the account hold this same text and the recorded request is compared with it, so
// the test shows that the login sends the stored digest unchanged.
const char* const Digest = "0123456789abcdef0123456789abcdef";
// The test looks for this exact wording to be absent from the log. If the message is reworded,
// this text has to follow, because any other text would be absent as well.
const char* const NotActive =
    "MmxClientRequest::OnServerResponse() not the active state! (no ResponseEvent propagated)";

// Joins the whole path of a login: the server runs behind the multiplexer, the connection delivers
// its events to the application, and the application passes them to the mode. The connection is
// driven by Pump, so replies and pushes are handled while a test waits in it.
class CashModeServerTest : public CashTesting::CashProfileFixture
{
protected:
    void SetUp() override
    {
        CashProfileFixture::SetUp();
        // A fatal assertion in the base SetUp leaves only that function, so the failure has to be
        // checked here before its profile is used.
        if (HasFatalFailure())
            return;
        // Saved before a test raises the level, so that TearDown can put it back for the tests
        // that follow.
        networkLevel = Fm3::NetworkLogCategory.GetLevel();
        // A nickname beyond ASCII.
        ProfileConfig::SetNickname(profile, u"J\u00f6rg");
        ProfileConfig::SetPasswords(profile, Fm3::String(Digest), Fm3::String("legacy"));

        ASSERT_TRUE(CashTesting::StartBehindMux(server));
        CashTesting::InstallCashPushes();

        // A raw pointer, since the mode is handed to the application below and deleted when
        // TearDown takes it back.
        mode = new CashMode();
        ASSERT_TRUE(mode->Init());
        // The application hands what the connection delivers to its mode.
        application.onEvent = [this](Fm3::Event* event) { mode->OnEvent(event); };
        application.SetMode(mode);
        mode->SetState(&StateCashLogin::ClassType());
    }

    // Taken down from the connection inwards: with the connection and the event handler gone,
    // nothing can call into the mode when it is deleted. The handler reads the mode member, which
    // still holds the old address afterwards.
    void TearDown() override
    {
        connection.Destroy();
        application.onEvent = nullptr;
        // SetMode returns the mode it replaces, and deleting that result is what frees the mode
        // made in SetUp.
        delete application.SetMode(nullptr);
        CashTesting::StopBehindMux(server);
        Fm3::NetworkLogCategory.SetLevel(networkLevel);
    }

    // Updates the connection until the condition holds; false after ten
    // seconds.
    bool Pump(const std::function<bool()>& condition)
    {
        return PollUntil([this] { connection.Update(0.0); }, condition);
    }

    Fm3::CashServer server;
    Fm3::GameConnection connection;
    CashMode* mode = nullptr;
    int networkLevel = 0;
};

} // namespace CashServerTesting

using namespace CashServerTesting;

TEST_F(CashModeServerTest, TheLoginsUpdateFillsTheLobbyOverAnEncryptedSession)
{
    Fm3::CashPlatform::Account account;
    // The UTF-8 bytes of the nickname that SetUp stores as UTF-16. The second escape ends at the
    // r, which is no hexadecimal digit.
    account.nick = "J\xc3\xb6rg";
    account.password = Digest;
    account.balance = "17.25";
    account.antes[0] = "0.50";
    account.antes[1] = "";
    account.antes[2] = "10.00";
    // Times are in milliseconds: 83456 is 1 minute, 23 seconds and 456 thousandths.
    account.topTime = 83456;
    account.topTimeFast = 61000;
    account.topTimeSlow = 95500;
    account.motd = "Welcome";
    Fm3::CashPlatform::Match won;
    won.id = "g-1";
    won.ante = "0.50";
    won.profit = "+0.45";
    won.opponentNick = "Rival";
    won.ownFirstTime = 70000;
    won.ownTime = 83456;
    won.opponentFirstTime = 69000;
    won.opponentTime = 90001;
    won.ownCrashes = 2;
    // Copied from the won match, so the ante, the opponent and the first times stay the same; only
    // the fields set below differ.
    Fm3::CashPlatform::Match lost = won;
    lost.id = "g-2";
    lost.ownStatus = "crashed";
    lost.ownTime = 0;
    account.matches = {won, lost};
    server.GetPlatform().AddAccount(account);

    connection.SetServer(Fm3::String("127.0.0.1"), server.GetPort(), 0);
    connection.OpenEncrypted();
    ASSERT_TRUE(Pump([&] { return connection.IsOpen(); }));
    ASSERT_TRUE(connection.IsEncrypted());
    EXPECT_EQ(Fm3::MuxManager::Instance().GetState(), Fm3::MuxManager::TcpOpen);

    // The network's information lines, among them a reply that found its
    // state gone.
    Fm3::NetworkLogCategory.SetLevel(3);
    // Captures from here on, after the session has opened, so the lines checked are those of the
    // login.
    LineCapture log;
    // The request is bound to the state now on top, the login state. It must still be there when
    // the reply comes, or the reply would be reported as not reaching its state.
    connection.AddRequest(
        CashCmdLogin::Create(mode->GetStack()->GetTop(), profile, Fm3::String("hash"), true));
    connection.SendBatch();
    // The list is empty until the update push fills it, so two matches mean that the lobby's data
    // has arrived.
    ASSERT_TRUE(Pump([&] { return mode->matches.GetQuantity() == 2; })) << mode->matches.GetQuantity();
    EXPECT_FALSE(log.Contains(NotActive)) << "the login's reply reached its state";

    // Each recorded request is a list of name and value pairs in the order sent, with the command
    // first.
    const auto record = server.GetPlatform().GetRecord();
    ASSERT_EQ(record.size(), 1u);
    EXPECT_EQ(record[0][0].second, "login");
    EXPECT_EQ(record[0][1], (Fm3::CashPlatform::Pairs::value_type{"nick", "J\xc3\xb6rg"}));
    EXPECT_EQ(record[0][2], (Fm3::CashPlatform::Pairs::value_type{"password", Digest}));

    EXPECT_EQ(mode->balanceText, u"17.25");
    EXPECT_EQ(mode->anteTexts[0], u"0.50");
    EXPECT_EQ(mode->anteTexts[1], u"");
    EXPECT_EQ(mode->anteTexts[2], u"10.00");
    EXPECT_EQ(mode->topTime, 83456);
    EXPECT_EQ(mode->topTimeText, u" 1:23.456");
    // The fastest and the slowest challenger time: 61000 becomes 1:01.000 and 95500 becomes
    // 1:35.500.
    EXPECT_EQ(mode->challengerText, u" 1:01.000 -  1:35.500");
    const CashGameInfo& first = mode->matches[0];
    EXPECT_EQ(first.matchId, u"g-1");
    EXPECT_EQ(first.ante, u"0.50");
    EXPECT_EQ(first.profit, u"+0.45");
    // The account's matches carry no name for the own side; it is the profile's nickname, back in
    // UTF-16.
    EXPECT_EQ(first.own.name, u"J\u00f6rg");
    EXPECT_EQ(first.own.firstTimeText, u" 1:10.000");
    EXPECT_EQ(first.own.secondTimeText, u" 1:23.456");
    EXPECT_EQ(first.own.crashesText, u"2");
    EXPECT_EQ(first.own.crashes, 2);
    EXPECT_EQ(first.opponent.name, u"Rival");
    EXPECT_EQ(first.opponent.firstTimeText, u" 1:09.000");
    EXPECT_EQ(first.opponent.secondTimeText, u" 1:30.001");
    const CashGameInfo& second = mode->matches[1];
    EXPECT_EQ(second.matchId, u"g-2");
    EXPECT_EQ(second.own.name, u"J\u00f6rg");
    EXPECT_EQ(second.own.status, u"crashed");
    // The own time of 0 set for the lost match shows as no time rather than as 0:00.000.
    EXPECT_EQ(second.own.secondTimeText, u"-:--.---");
}
