// The cash login and logout against the cash platform behind the loopback
// multiplexer: the encrypted connection, the login's answers and the boxes
// they show, the activation page, and the way back to the menu.

#include "game/race/cash/CashStateSupport.h"

#include "engine/network/mmx/MmxBadConnectionEvent.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "game/race/cash/StateCashLogin.h"
#include "game/race/cash/StateCashLogout.h"
#include "game/race/cash/StateCashStartMenu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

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
        Fm3::CashPlatform::Account account;
        account.nick = "Hanna";
        account.password = PlayerDigest;
        account.motd = "Welcome";
        account.depositUrl = "https://pay.example/deposit?u=7";
        server.GetPlatform().AddAccount(account);
    }

    bool InState(const Fm3::Rtti& type) const { return Top() && Top()->GetType() == &type; }
    bool Journaled(const std::string& line) const
    {
        return std::find(journal.begin(), journal.end(), line) != journal.end();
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
