// The cash login, a game acquisition and the logout against the cash
// platform behind the loopback multiplexer: the encrypted connection, the
// login's answers and the boxes they show, the activation page, the offer
// and the confirmed game, and the way back to the menu.

#include "game/race/cash/CashStateSupport.h"
#include "tools/servers/LoopbackMuxServer.h"
#include "game/race/NamedCommand.h"

#include "engine/network/mmx/MmxBadConnectionEvent.h"
#include "engine/network/mmx/MmxBatchRequest.h"
#include "engine/network/mmx/MmxClientRequest.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/race/cash/CashRaceRules.h"
#include "game/race/cash/StateCashAcquireGame.h"
#include "game/race/cash/StateCashLogin.h"
#include "game/race/cash/StateCashLogout.h"
#include "game/race/cash/StateCashStartMenu.h"
#include "game/race/cash/StateCashStarting.h"
#include "game/race/cashnet/CashCmdLogout.h"
#include "game/settings/profile/ProfileConfig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace CashStateTesting;

namespace CashLoginTesting
{

// The game application as the cash states ask it: the version text the
// login sends, and the multiplexer endpoint set again, which the journal
// notes.
class CashHost : public RaceTesting::RaceHostDouble
{
public:
    using RaceHostDouble::RaceHostDouble;
    Fm3::String GetLoginVersionHash() override { return Fm3::String(versionHash.c_str()); }
    void ResetMuxServer() override { journal->push_back("ResetMuxServer"); }
    std::string versionHash;
};

class StateCashLoginTest : public CashStateFixture
{
protected:
    void SetUp() override
    {
        CashStateFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        // The states ask this host from now on, with the fixture's answers.
        gameHost = std::make_unique<CashHost>(&journal);
        gameHost->knownTrack = host.knownTrack;
        gameHost->profileConfig = host.profileConfig;
        gameHost->activeProfile = host.activeProfile;
        StartServer();
        Fm3::CashPlatform::Account account = PlayerAccount();
        account.motd = "Welcome";
        account.depositUrl = "https://pay.example/deposit?u=7";
        server.GetPlatform().AddAccount(account);
    }
    void TearDown() override
    {
        CashStateFixture::TearDown();
        gameHost.reset();
    }

    bool InState(const Fm3::Rtti& type) const { return Top() && Top()->GetType() == &type; }
    bool Journaled(const std::string& line) const { return RaceTesting::CountIn(journal, line) > 0; }
    // The login runs until its reply shows a dialog other than connecting
    // or leaves the state.
    bool LogIn()
    {
        mode->SetState(&StateCashLogin::ClassType());
        return Pump(
            [&] {
                return !InState(StateCashLogin::ClassType()) || Shown("message") != "message_cash_connecting";
            });
    }
    // Updates the connection at a clock going on by 0.05 s a round for at
    // most the span, where it stands, until the condition holds; false
    // after ten seconds.
    bool PumpClock(double span, const std::function<bool()>& condition)
    {
        const double limit = clock + span;
        return RaceTesting::PollUntil(
            [&]
            {
                clock = std::min(clock + 0.05, limit);
                connection->Update(clock);
            },
            condition);
    }
    // How often the platform was sent the command.
    int Sent(const std::string& command)
    {
        int count = 0;
        for (const auto& request : server.GetPlatform().GetRecord())
            count += request[0].second == command ? 1 : 0;
        return count;
    }
    StateCashAcquireGame* Acquisition() const { return dynamic_cast<StateCashAcquireGame*>(Top()); }
    // The platform has an opponent waiting for the next acquisition.
    void AddRival()
    {
        Fm3::CashPlatform::Opponent rival;
        rival.nick = "Rival";
        rival.bestTime = 62000;
        rival.message = "Rival waits for you.";
        server.GetPlatform().AddOpponent(rival);
    }

    std::unique_ptr<CashHost> gameHost;
    double clock = 0.0;
};

} // namespace CashLoginTesting

using namespace CashLoginTesting;

TEST_F(StateCashLoginTest, ALoginOverTheEncryptedConnectionStoresTheDepositPageAndOpensTheLobby)
{
    gameHost->versionHash = "alpha.42.maps";
    mode->SetState(&StateCashLogin::ClassType());
    EXPECT_EQ(DialogName(), "networkbox");
    EXPECT_EQ(Shown("message"), "message_cash_connecting");
    ASSERT_TRUE(Pump([&] { return InState(StateCashStartMenu::ClassType()); }));
    EXPECT_TRUE(connection->IsEncrypted());
    EXPECT_EQ(mode->depositUrl, Fm3::String("https://pay.example/deposit?u=7"));
    const auto record = server.GetPlatform().GetRecord();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record[0][0].second, "login");
    EXPECT_EQ(record[0][1], (Fm3::CashPlatform::Pairs::value_type{"nick", "Hanna"}));
    // The version text is the game's.
    EXPECT_EQ(record[0][4], (Fm3::CashPlatform::Pairs::value_type{"versionhash", "alpha.42.maps"}));

    // On an open connection the login goes out at once.
    mode->SetState(&StateCashLogin::ClassType());
    ASSERT_TRUE(Pump([&] { return InState(StateCashStartMenu::ClassType()); }));
    EXPECT_EQ(server.GetPlatform().GetRecord().size(), record.size() + 1);
}

TEST_F(StateCashLoginTest, ErrorRepliesShowTheServersMessageOrTheNetworkError)
{
    struct Case
    {
        int code;
        const char* message;
        const char* shown;
    };
    const Case cases[] = {
        {100, "Wrong password.", "Wrong password."},
        {101, "x", "x"},
        {103, "", "message_network_error"},
        {104, "Something else.", "message_network_error"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        server.GetPlatform().ScriptError("login", c.code, c.message);
        ASSERT_TRUE(LogIn());
        EXPECT_TRUE(InState(StateCashLogin::ClassType()));
        EXPECT_EQ(DialogName(), "networkbox");
        EXPECT_EQ(Shown("message"), c.shown);
    }
}

TEST_F(StateCashLoginTest, AnAccountNotYetActivatedOffersTheActivationPageWhichOnlyAWebAddressOpens)
{
    struct Case
    {
        const char* url;
        const char* command;
        std::u16string opened;
    };
    const Case cases[] = {
        {"https://pay.example/activate?id=7", "activate", u"https://pay.example/activate?id=7"},
        {"http://pay.example/activate", "url", u"http://pay.example/activate"},
        {"file:///etc/passwd", "activate", u""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.url);
        system.SetExitUrl(nullptr);
        const int quits = system.quits;
        server.GetPlatform().ScriptError("login", 102, "Please activate your account.", c.url);
        ASSERT_TRUE(LogIn());
        EXPECT_EQ(DialogName(), "cash_activate");
        EXPECT_EQ(Shown("message"), "Please activate your account.");
        EXPECT_EQ(Shown("url"), SystemDoubles::Narrow(StateCashLogin::PlatformSiteText));
        EXPECT_TRUE(Command(c.command));
        EXPECT_EQ(system.GetExitUrl(), c.opened);
        EXPECT_EQ(system.quits, quits + 1) << "the game ends either way";
    }
}

TEST_F(StateCashLoginTest, ALostConnectionOffersARetryAndCancelGoesBackToTheMenu)
{
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(InState(StateCashStartMenu::ClassType()));
    for (bool closed : {true, false})
    {
        SCOPED_TRACE(closed ? "closed" : "bad");
        mode->SetState(&StateCashLogin::ClassType());
        // The reply of the login sent at the entry is not awaited here.
        ASSERT_TRUE(Pump([&] { return InState(StateCashStartMenu::ClassType()); }));
        mode->SetState(&StateCashLogin::ClassType());
        if (closed)
            Deliver(Fm3::MmxConnectionClosedEvent());
        else
            Deliver(Fm3::MmxBadConnectionEvent());
        EXPECT_EQ(DialogName(), "networkbox_retry");
        EXPECT_EQ(Shown("message"), "message_network_retry");
        // The connection is open: retry logs in again.
        EXPECT_TRUE(Command("retry"));
        ASSERT_TRUE(Pump([&] { return InState(StateCashStartMenu::ClassType()); }));
    }

    mode->SetState(&StateCashLogin::ClassType());
    journal.clear();
    EXPECT_TRUE(Command("cancel"));
    EXPECT_TRUE(Journaled("SwitchToMenu"));
    EXPECT_TRUE(connection->IsClosed());
}

TEST_F(StateCashLoginTest, TheLogoutsReplyClosesTheConnectionWhoseEndReturnsToTheMenu)
{
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(InState(StateCashStartMenu::ClassType()));
    journal.clear();
    mode->SetState(&StateCashLogout::ClassType());
    EXPECT_EQ(Shown("message"), "message_cash_connecting");
    ASSERT_TRUE(Pump([&] { return Journaled("SwitchToMenu"); }));
    EXPECT_TRUE(connection->IsClosed());
    const auto record = server.GetPlatform().GetRecord();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back()[0].second, "logout");
}

TEST_F(StateCashLoginTest, GivingUpTheLogoutEndsTheConnectionAndReturnsToTheMenu)
{
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(InState(StateCashStartMenu::ClassType()));
    journal.clear();
    mode->SetState(&StateCashLogout::ClassType());
    EXPECT_TRUE(Command("cancel"));
    ASSERT_TRUE(Pump([&] { return Journaled("SwitchToMenu"); }));
    EXPECT_TRUE(connection->IsClosed());
}

TEST_F(StateCashLoginTest, AGameIsAcquiredAndConfirmedOverTheLoggedInConnection)
{
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(InState(StateCashStartMenu::ClassType()));
    ProfileConfig::SetCashAnte(profile, 2);
    SetTime(50.0);

    // Nobody waits: the offer comes back empty.
    mode->acquisitionId = 1;
    mode->SetState(&StateCashAcquireGame::ClassType());
    ASSERT_TRUE(Pump([&] { return DialogName() == "networkbox_retry"; }));
    EXPECT_EQ(Shown("retry"), "dialog_challenge");

    Fm3::CashPlatform::Opponent rival;
    rival.nick = "Rival";
    rival.bestTime = 62000;
    rival.message = "Rival waits for you.";
    server.GetPlatform().AddOpponent(rival);
    EXPECT_TRUE(Command("retry"));
    ASSERT_TRUE(Pump([&] { return DialogName() == "yesno"; }));
    EXPECT_EQ(Shown("message"), "Rival waits for you.");
    EXPECT_TRUE(Command("yes"));
    ASSERT_TRUE(Pump([&] { return InState(StateCashStarting::ClassType()); }));
    EXPECT_DOUBLE_EQ(mode->deadline, 50.0 + 240.0);
    ASSERT_NE(mode->ghost.Get(), nullptr);
    EXPECT_EQ(mode->ghost->mpPlayerData->mName, u"Rival");
    EXPECT_EQ(mode->ghost->mBestTime, 62000);

    std::vector<Fm3::CashPlatform::Pairs> acquisitions;
    for (const auto& request : server.GetPlatform().GetRecord())
    {
        if (request[0].second == "acquiregame")
            acquisitions.push_back(request);
    }
    ASSERT_EQ(acquisitions.size(), 2u);
    EXPECT_EQ(acquisitions[0][1], (Fm3::CashPlatform::Pairs::value_type{"ante", "2"}));
    EXPECT_EQ(acquisitions[0][2], (Fm3::CashPlatform::Pairs::value_type{"mode", "0"}));
    EXPECT_EQ(acquisitions[0][3], (Fm3::CashPlatform::Pairs::value_type{"acquireid", "1"}));
    EXPECT_EQ(acquisitions[1][2], (Fm3::CashPlatform::Pairs::value_type{"mode", "1"}));
    EXPECT_EQ(acquisitions[1][3], (Fm3::CashPlatform::Pairs::value_type{"acquireid", "2"}));
}

TEST_F(StateCashLoginTest, EnteredOnAConnectionWhoseBatchTheServerSetAsideTheLoginSendsThatBatchAgain)
{
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(InState(StateCashStartMenu::ClassType()));
    server.GetPlatform().ScriptReset();
    mode->SetState(&StateCashLogin::ClassType());
    ASSERT_TRUE(Pump([&] { return DialogName() == "networkbox_retry"; }));
    EXPECT_EQ(Shown("message"), "message_network_retry");
    ASSERT_TRUE(connection->IsBadConnection());

    // A fresh entry hands out the login set aside instead of adding one.
    mode->SetState(&StateCashLogin::ClassType());
    EXPECT_EQ(Shown("message"), "message_cash_connecting");
    ASSERT_TRUE(Pump([&] { return InState(StateCashStartMenu::ClassType()); }));
    EXPECT_FALSE(connection->IsBadConnection()) << "nothing is left set aside";
    EXPECT_EQ(Sent("login"), 2);
}

TEST_F(StateCashLoginTest, RetryLogsInOverANewSessionWhenClosedAndReconnectsABrokenOne)
{
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(InState(StateCashStartMenu::ClassType()));
    struct Case
    {
        const char* name;
        bool closes;
        int sessions;
        int reconnects;
        // Logins the platform handled: one lost with a closed session.
        int logins;
    };
    const Case cases[] = {
        {"closed", true, 2, 0, 3},
        {"broken", false, 2, 1, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.closes)
            server.GetMux().CloseAfterNextPacket();
        else
            server.GetPlatform().ScriptDrop();
        mode->SetState(&StateCashLogin::ClassType());
        if (c.closes)
        {
            ASSERT_TRUE(Pump([&] { return DialogName() == "networkbox_retry"; }));
            EXPECT_TRUE(connection->IsClosed());
        }
        else
        {
            // The session breaks once the login is handled; the answer
            // waits for the reconnect, which the clock standing still does
            // not start. The transport's report of it shows the retry.
            ASSERT_TRUE(PumpClock(0.0, [&] { return connection->IsBadConnection(); }));
            EXPECT_FALSE(connection->IsOpen());
            Deliver(Fm3::MmxBadConnectionEvent());
            EXPECT_EQ(DialogName(), "networkbox_retry");
        }

        EXPECT_TRUE(Command("retry"));
        // The reconnect of a broken session comes sooner than the one it
        // would try by itself (after 2 s): the clock stops short of that.
        ASSERT_TRUE(PumpClock(1.5, [&] { return InState(StateCashStartMenu::ClassType()); }));
        EXPECT_TRUE(connection->IsOpen());
        EXPECT_EQ(server.GetMux().GetSessionCount(), c.sessions);
        EXPECT_EQ(server.GetMux().GetReconnectCount(), c.reconnects);
        EXPECT_EQ(Sent("login"), c.logins);
    }
}

TEST_F(StateCashLoginTest, RetryOfTheLogoutSendsItAgainOrWithoutAConnectionReturnsToTheMenu)
{
    // The server resets the logout: retry sends the same logout again.
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(InState(StateCashStartMenu::ClassType()));
    server.GetPlatform().ScriptReset();
    mode->SetState(&StateCashLogout::ClassType());
    ASSERT_TRUE(Pump([&] { return DialogName() == "networkbox_retry"; }));
    journal.clear();
    EXPECT_TRUE(Command("retry"));
    EXPECT_EQ(DialogName(), "networkbox");
    EXPECT_EQ(Shown("message"), "message_cash_connecting");
    ASSERT_TRUE(Pump([&] { return Journaled("SwitchToMenu"); }));
    EXPECT_TRUE(connection->IsClosed());
    EXPECT_EQ(Sent("logout"), 1);

    // No connection to send it on: straight back to the menu.
    mode->SetState(&StateCashLogout::ClassType());
    Deliver(Fm3::MmxBadConnectionEvent());
    ASSERT_EQ(DialogName(), "networkbox_retry");
    journal.clear();
    EXPECT_TRUE(Command("retry"));
    EXPECT_TRUE(Journaled("SwitchToMenu"));
    EXPECT_EQ(Sent("logout"), 1);
}

TEST_F(StateCashLoginTest, RetryOfAnAcquisitionSetsTheEndpointAgainAndResendsTheBatchTheServerReset)
{
    ASSERT_TRUE(LogIn());
    ASSERT_TRUE(InState(StateCashStartMenu::ClassType()));
    AddRival();
    AddRival();
    mode->acquisitionId = 1;

    // Step 1: the request is reset.
    server.GetPlatform().ScriptReset();
    mode->SetState(&StateCashAcquireGame::ClassType());
    ASSERT_TRUE(Pump([&] { return DialogName() == "networkbox_retry"; }));
    EXPECT_EQ(Acquisition()->step, StateCashAcquireGame::Requested);
    journal.clear();
    EXPECT_TRUE(Command("retry"));
    EXPECT_TRUE(Journaled("ResetMuxServer"));
    ASSERT_TRUE(Pump([&] { return DialogName() == "yesno"; }));
    EXPECT_EQ(Sent("acquiregame"), 1);

    // Step 4: the confirmation is reset.
    server.GetPlatform().ScriptReset();
    EXPECT_TRUE(Command("yes"));
    ASSERT_TRUE(Pump([&] { return DialogName() == "networkbox_retry"; }));
    EXPECT_EQ(Acquisition()->step, StateCashAcquireGame::Confirming);
    journal.clear();
    EXPECT_TRUE(Command("retry"));
    EXPECT_TRUE(Journaled("ResetMuxServer"));
    ASSERT_TRUE(Pump([&] { return InState(StateCashStarting::ClassType()); }));
    EXPECT_EQ(Sent("confirmgame"), 1);
    EXPECT_NE(mode->ghost.Get(), nullptr);

    // Without a connection there is nothing to send again: the endpoint is
    // set, then the menu returns.
    connection->Destroy();
    mode->SetState(&StateCashAcquireGame::ClassType());
    Deliver(Fm3::MmxBadConnectionEvent());
    ASSERT_EQ(DialogName(), "networkbox_retry");
    journal.clear();
    EXPECT_TRUE(Command("retry"));
    EXPECT_EQ(journal, (Journal{"ResetMuxServer", "SwitchToMenu"}));
    EXPECT_EQ(Acquisition(), Top()) << "no new acquisition";
}

TEST_F(StateCashLoginTest, CancelOfAnAcquisitionLeavesForTheLobbyTheLogoutOrTheMenuByItsStep)
{
    enum Way
    {
        Lobby,
        Logout,
        Menu,
    };
    struct Case
    {
        const char* name;
        int step;
        bool connected;
        Way way;
    };
    const Case cases[] = {
        {"offered", StateCashAcquireGame::Offered, true, Lobby},
        {"requested", StateCashAcquireGame::Requested, true, Logout},
        {"confirming", StateCashAcquireGame::Confirming, true, Logout},
        {"requested without a connection", StateCashAcquireGame::Requested, false, Menu},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        if (c.connected && connection->IsClosed())
        {
            ASSERT_TRUE(LogIn());
        }
        if (!c.connected)
            connection->Destroy();
        const int logouts = Sent("logout");
        if (c.step != StateCashAcquireGame::Requested)
        {
            AddRival();
            mode->SetState(&StateCashAcquireGame::ClassType());
            ASSERT_TRUE(Pump([&] { return DialogName() == "yesno"; }));
            if (c.step == StateCashAcquireGame::Confirming)
            {
                EXPECT_TRUE(Command("yes"));
            }
        }
        else
        {
            mode->SetState(&StateCashAcquireGame::ClassType());
        }
        StateCashAcquireGame* state = Acquisition();
        ASSERT_NE(state, nullptr);
        ASSERT_EQ(state->step, c.step);

        journal.clear();
        NamedCommand cancel(nullptr, "cancel");
        EXPECT_TRUE(state->OnCommand(&cancel));
        switch (c.way)
        {
            case Lobby:
                EXPECT_TRUE(InState(StateCashStartMenu::ClassType()));
                EXPECT_TRUE(connection->IsOpen());
                break;
            case Logout:
                // The batch awaiting its answer is dropped; the logout
                // closes the session and the menu returns.
                EXPECT_TRUE(InState(StateCashLogout::ClassType()));
                ASSERT_NE(connection->GetCurrentBatch(), nullptr);
                ASSERT_EQ(connection->GetCurrentBatch()->GetRequestCount(), 1);
                EXPECT_TRUE(
                    connection->GetCurrentBatch()->GetRequest(0)->IsKindOf(CashCmdLogout::ClassType()));
                ASSERT_TRUE(Pump([&] { return Journaled("SwitchToMenu"); }));
                EXPECT_TRUE(connection->IsClosed());
                EXPECT_EQ(Sent("logout"), logouts + 1);
                break;
            case Menu:
                EXPECT_EQ(journal, (Journal{"SwitchToMenu"}));
                EXPECT_EQ(Top(), state);
                EXPECT_EQ(Sent("logout"), logouts);
                break;
        }
    }
}

TEST_F(StateCashLoginTest, ASessionTheServerNeverConfirmsEndsInTheRetryOfferWithinTheTimeLimit)
{
    // A server that takes the connection and never answers the open (as
    // one restarted with another preamble and key does).
    Fm3::LoopbackMuxServer silent;
    ASSERT_TRUE(silent.Start());
    connection->SetServer(Fm3::String("127.0.0.1"), silent.GetPort(), 0);
    SetTime(100.0);
    mode->SetState(&StateCashLogin::ClassType());
    ASSERT_TRUE(silent.Accept());
    connection->Update(0.0);
    EXPECT_TRUE(connection->IsOpening());
    SetTime(100.0 + CashRaceRules::OpenTimeLimit);
    mode->Update(0.0);
    EXPECT_EQ(Shown("message"), "message_cash_connecting") << "waits up to the limit";
    SetTime(100.5 + CashRaceRules::OpenTimeLimit);
    mode->Update(0.0);
    EXPECT_EQ(DialogName(), "networkbox_retry");
    EXPECT_TRUE(connection->IsClosed()) << "the unconfirmed session is ended";

    // Nothing listens at all: both transports fail, and the offer comes
    // without waiting for the limit.
    Fm3::LoopbackMuxServer gone;
    ASSERT_TRUE(gone.Start());
    const int port = gone.GetPort();
    gone.Stop();
    connection->SetServer(Fm3::String("127.0.0.1"), port, 0);
    EXPECT_TRUE(Command("retry"));
    EXPECT_EQ(Shown("message"), "message_cash_connecting");
    ASSERT_TRUE(Pump([&] { return connection->HasOpenFailed(); }));
    mode->Update(0.0);
    EXPECT_EQ(DialogName(), "networkbox_retry");

    // The server is back: the retry opens a new session and logs in.
    connection->SetServer(Fm3::String("127.0.0.1"), server.GetPort(), 0);
    EXPECT_TRUE(Command("retry"));
    ASSERT_TRUE(Pump([&] { return InState(StateCashStartMenu::ClassType()); }));
}
