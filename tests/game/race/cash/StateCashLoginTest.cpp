// The cash login, a game acquisition and the logout against the cash
// platform behind the loopback multiplexer: the encrypted connection, the
// login's answers and the boxes they show, the activation page, the offer
// and the confirmed game, and the way back to the menu.

#include "game/race/cash/CashStateSupport.h"

#include "engine/network/mmx/MmxBadConnectionEvent.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/race/cash/StateCashAcquireGame.h"
#include "game/race/cash/StateCashLogin.h"
#include "game/race/cash/StateCashLogout.h"
#include "game/race/cash/StateCashStartMenu.h"
#include "game/race/cash/StateCashStarting.h"
#include "game/settings/profile/ProfileConfig.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CashStateTesting;

namespace CashLoginTesting
{

class StateCashLoginTest : public CashStateFixture
{
protected:
    void SetUp() override
    {
        CashStateFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        StartServer();
        Fm3::CashPlatform::Account account = PlayerAccount();
        account.motd = "Welcome";
        account.depositUrl = "https://pay.example/deposit?u=7";
        server.GetPlatform().AddAccount(account);
    }

    bool InState(const Fm3::Rtti& type) const { return Top() && Top()->GetType() == &type; }
    bool Journaled(const std::string& line) const
    {
        return RaceTesting::CountIn(journal, line) > 0;
    }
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
};

} // namespace CashLoginTesting

using namespace CashLoginTesting;

TEST_F(StateCashLoginTest, ALoginOverTheEncryptedConnectionStoresTheDepositPageAndOpensTheLobby)
{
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
