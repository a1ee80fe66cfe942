// Giving a cash race's result up against the cash platform behind the
// loopback multiplexer: after the session closed during the send "cancel"
// logs in anew, after the server set the batch aside it returns to the
// lobby; either way the result never reaches the platform afterwards.

#include "game/race/cash/CashStateSupport.h"

#include "game/race/cash/StateCashFinishedRace.h"
#include "game/race/cash/StateCashGetReplay.h"
#include "game/race/cash/StateCashLogin.h"
#include "game/race/cash/StateCashStartMenu.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace CashStateTesting;

namespace CashRaceCancelTesting
{

class CashRaceCancelServerTest : public CashStateFixture
{
protected:
    void SetUp() override
    {
        CashStateFixture::SetUp();
        ASSERT_FALSE(HasFatalFailure());
        LogInToTheLobby();
    }

    // The commands the platform received, in order.
    std::vector<std::string> Received()
    {
        std::vector<std::string> commands;
        for (const Fm3::CashPlatform::Pairs& pairs : server.GetPlatform().GetRecord())
            commands.push_back(pairs.empty() ? std::string() : pairs[0].second);
        return commands;
    }

    bool IsTop(const Fm3::Rtti& type) const { return Top() && Top()->GetType() == &type; }
};

} // namespace CashRaceCancelTesting

using namespace CashRaceCancelTesting;

TEST_F(CashRaceCancelServerTest, CancelAfterTheSessionClosedLogsInAnewWithoutTheResult)
{
    server.GetMux().CloseAfterNextPacket();
    mode->SetState(&StateCashFinishedRace::ClassType());
    ASSERT_TRUE(Pump([&] { return DialogName() == "networkbox_retry"; }));
    ASSERT_TRUE(connection->IsClosed());

    ASSERT_TRUE(Command("cancel"));
    EXPECT_TRUE(IsTop(StateCashLogin::ClassType()));
    ASSERT_TRUE(Pump([&] { return IsTop(StateCashStartMenu::ClassType()); }));
    // The one send that closed the session, then the new login alone.
    EXPECT_EQ(Received(), (std::vector<std::string>{"login", "finishedrace", "login"}));
    EXPECT_EQ(server.GetMux().GetSessionCount(), 2);
}

TEST_F(CashRaceCancelServerTest, CancelAfterTheServerSetTheBatchAsideLeavesNothingToResend)
{
    server.GetPlatform().ScriptReset();
    mode->SetState(&StateCashFinishedRace::ClassType());
    ASSERT_TRUE(Pump([&] { return DialogName() == "networkbox_retry"; }));
    ASSERT_FALSE(connection->IsClosed());

    ASSERT_TRUE(Command("cancel"));
    EXPECT_TRUE(IsTop(StateCashStartMenu::ClassType()));
    EXPECT_FALSE(connection->IsBadConnection()) << "the set-aside result is given up";

    // The lobby's next batch is set aside too and retried: only its own
    // request goes out.
    server.GetPlatform().ScriptReset();
    mode->selectedMatchId = u"g-1";
    mode->SetState(&StateCashGetReplay::ClassType());
    ASSERT_TRUE(Pump([&] { return DialogName() == "networkbox_retry"; }));
    ASSERT_TRUE(Command("retry"));
    // The platform answers "getgame" with an error: no such match.
    ASSERT_TRUE(Pump([&] { return DialogName() == "networkbox"; }));
    EXPECT_EQ(Received(), (std::vector<std::string>{"login", "getgame"}));
    EXPECT_TRUE(IsTop(StateCashGetReplay::ClassType()));
}
