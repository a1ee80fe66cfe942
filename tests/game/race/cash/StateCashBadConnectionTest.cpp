// The lost connection during a cash race or in the lobby: the race pauses,
// the boxes offer to wait, retry or give up, the note that the connection
// is back hands the race back to the state it left, and the online time
// runs out meanwhile.

#include "game/race/cash/CashStateSupport.h"

#include "engine/network/mmx/MmxBadConnectionEvent.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "game/race/cash/StateCashBadConnection.h"
#include "game/race/cash/StateCashFinishedRace.h"
#include "game/race/cash/StateCashLogin.h"
#include "game/race/cash/StateCashRacing.h"
#include "game/race/cash/StateCashStartMenu.h"
#include "game/race/cash/StateCashStarting.h"

#include <gtest/gtest.h>

#include <string>

using namespace CashStateTesting;

namespace BadConnectionTesting
{

// Each test begins in the lobby with a real session to the loopback platform. Entering the bad
// connection state does not break that session, so the tests deliver the closing and failure
// events themselves, and a retry finds the connection still open unless the test destroyed it.
class StateCashBadConnectionTest : public CashStateFixture
{
protected:
    void SetUp() override
    {
        CashStateFixture::SetUp();
        // A failed ASSERT in the base class leaves only that function, so this check keeps the
        // login from running with a mode or GUI that was not set up.
        ASSERT_FALSE(HasFatalFailure());
        LogInToTheLobby();
    }

    // The state of that type, active; then the connection fails.
    Fm3::ModeState* LoseConnectionIn(const Fm3::Rtti& type)
    {
        mode->SetState(&type);
        // Read before the next SetState puts another state on top, so that a test can later check
        // that this very object comes back.
        Fm3::ModeState* left = Top();
        mode->SetState(&StateCashBadConnection::ClassType());
        return left;
    }
    int Opened(const std::string& dialog) const
    {
        // The line also names how the dialog opens (modal 1, empty tag, link 4), so the same
        // dialog opened in another way is not counted.
        return RaceTesting::CountIn(journal, "gui dialog " + dialog + " modal 1 tag '' link 4");
    }
};

} // namespace BadConnectionTesting

using namespace BadConnectionTesting;

// The race is left running, gets both kinds of failure, is retried over the open session and
// resumes. The pause lasts from entering the state until "okay" is pressed, not just until the
// connection is back.
TEST_F(StateCashBadConnectionTest, ARacePausesUntilTheConnectionIsBackAndOkayResumesItWhereItStopped)
{
    // Starts from a running race, so the 1 below can come only from entering the state.
    mode->paused = 0;
    Fm3::ModeState* racing = LoseConnectionIn(StateCashRacing::ClassType());
    ASSERT_EQ(Top()->GetType(), &StateCashBadConnection::ClassType());
    EXPECT_EQ(mode->paused, 1) << "the race pauses";
    EXPECT_EQ(DialogName(), "networkbox");
    EXPECT_EQ(Shown("message"), "message_cash_connecting");
    EXPECT_EQ(Shown("cancel"), "dialog_giveup");

    // An ended session and a broken one are both offered a retry.
    Deliver(Fm3::MmxConnectionClosedEvent());
    EXPECT_EQ(DialogName(), "networkbox_retry");
    EXPECT_EQ(Shown("message"), "message_network_error");
    Deliver(Fm3::MmxBadConnectionEvent());
    EXPECT_EQ(DialogName(), "networkbox_retry");
    EXPECT_EQ(Shown("message"), "message_network_error");
    EXPECT_EQ(Shown("cancel"), "dialog_giveup");
    EXPECT_TRUE(Command("retry"));
    EXPECT_EQ(DialogName(), "networkbox");
    EXPECT_EQ(Shown("message"), "message_cash_connecting");

    // The connection is open: the note shows once.
    ASSERT_TRUE(connection->IsOpen());
    // The count of message boxes starts here, just before the first update that may open one.
    journal.clear();
    Top()->Update(0.1);
    EXPECT_EQ(DialogName(), "messagebox");
    EXPECT_EQ(Shown("message"), "message_cash_backonline");
    EXPECT_EQ(Shown("okay"), "dialog_resume");
    // The connection is still open at this second update, but the note is already up and must not
    // open again.
    Top()->Update(0.1);
    EXPECT_EQ(Opened("messagebox"), 1);

    EXPECT_TRUE(Command("okay"));
    EXPECT_EQ(Top(), racing) << "the very state that was left";
    EXPECT_EQ(mode->paused, 0) << "the race runs again";
    EXPECT_EQ(TopDialog(), nullptr);
}

TEST_F(StateCashBadConnectionTest, TheBoxOverARaceShowsTheCursorAndAnswersEnterAndEscape)
{
    constexpr int EscapeKey = 16;
    constexpr int EnterKey = 17;
    // A key stroke is two events, state 1 for down and state 0 for up. The GUI is updated once
    // before them, after the dialog under test has opened.
    auto type = [&](int keyId)
    {
        gui->Update(0.0);
        for (const std::uint8_t state : {1, 0})
            Deliver(Fm3::KeyEvent(0, keyId, 0, state, Fm3::MouseEvent(0.5f, 0.5f)));
    };
    struct Case
    {
        const char* name;
        int keyId;
        const char* after;      // the top state after the key
        const char* dialog;     // its dialog
        int cursorVisible;
    };
    // Both rows start from the retry box. Enter acts like its retry button and stays in the state
    // with the connecting box, and Escape acts like "cancel" and goes to the login.
    const Case cases[] = {
        {"Enter tries again", EnterKey, "StateCashBadConnection", "networkbox", 1},
        {"Escape gives up", EscapeKey, "StateCashLogin", "networkbox", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Every row enters the race anew, which hides the cursor again, so the 1 checked below
        // comes from the box.
        mode->SetState(&StateCashRacing::ClassType());
        ASSERT_EQ(system.cursorVisible, 0) << "hidden while racing";
        mode->SetState(&StateCashBadConnection::ClassType());
        Deliver(Fm3::MmxBadConnectionEvent());
        ASSERT_EQ(DialogName(), "networkbox_retry");
        EXPECT_EQ(system.cursorVisible, 1) << "the box's buttons are there to be clicked";

        type(c.keyId);
        EXPECT_EQ(Top()->GetType()->GetName(), std::string(c.after));
        EXPECT_EQ(DialogName(), c.dialog);
        EXPECT_EQ(system.cursorVisible, c.cursorVisible);
        if (c.keyId == EnterKey)
        {
            // The session is open: Enter takes the note that it is back,
            // and the race goes on with the cursor hidden again.
            Top()->Update(0.1);
            ASSERT_EQ(DialogName(), "messagebox");
            type(EnterKey);
            EXPECT_EQ(Top()->GetType(), &StateCashRacing::ClassType());
            EXPECT_EQ(system.cursorVisible, 0);
        }
        else
        {
            // Escape started a login, which needs the connection to be updated until the lobby
            // shows.
            ASSERT_TRUE(Pump([&] { return Top()->GetType() == &StateCashStartMenu::ClassType(); }));
        }
    }
}

// The label of the way out depends on the state that was left: "dialog_giveup" for a race starting
// or running, "dialog_lobby" for the start menu. Each row also sets whether the race was paused
// before, and that value must be back after giving up.
TEST_F(StateCashBadConnectionTest, TheBoxNamesTheWayOutByWhatWasUnderWayAndARaceThatWasPausedStaysPaused)
{
    struct Case
    {
        const Fm3::Rtti* left;
        const char* cancel;
        std::uint8_t pausedBefore;
    };
    const Case cases[] = {
        {&StateCashStarting::ClassType(), "dialog_giveup", 0},
        {&StateCashRacing::ClassType(), "dialog_giveup", 1},
        {&StateCashStartMenu::ClassType(), "dialog_lobby", 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.left->GetName());
        mode->SetState(c.left);
        if (c.pausedBefore)
            mode->PauseRace();
        else
            mode->ResumeRace();
        mode->SetState(&StateCashBadConnection::ClassType());
        EXPECT_EQ(Shown("cancel"), c.cancel);
        // Holds in every row, whether the race was paused before or not.
        EXPECT_EQ(mode->paused, 1);
        // Giving up logs in anew.
        EXPECT_TRUE(Command("cancel"));
        EXPECT_EQ(Top()->GetType(), &StateCashLogin::ClassType());
        // The earlier value returns, not simply 0: the first row goes from 1 back to 0, the other
        // two stay at 1.
        EXPECT_EQ(mode->paused, c.pausedBefore);
        // Waits for the login to finish, so that the next row starts with a session in the lobby
        // again.
        ASSERT_TRUE(Pump([&] { return Top()->GetType() == &StateCashStartMenu::ClassType(); }));
    }
}

// The clock starts at 100 with a deadline of 110. The online time must go on counting while the
// box is open, and passing the deadline ends the race from here.
TEST_F(StateCashBadConnectionTest, TheRaceEndsWhenItsOnlineTimeRunsOutMeanwhile)
{
    SetTime(100.0);
    mode->SetState(&StateCashRacing::ClassType());
    // This layout creates the online time display, which the state has to keep up to date; the
    // pointer is null again once the race has ended.
    mode->CreateHudLayout(2, false);
    ASSERT_NE(mode->mpOnlineTimeHud, nullptr);
    mode->shownDeadline = 110;
    mode->SetState(&StateCashBadConnection::ClassType());

    // Looks the element up through the mode at each call, so call it only while the display
    // exists, not after the race has ended.
    auto timeShown = [&]
    {
        Fm3::GuiElement* element = mode->mpOnlineTimeHud->FindElementByName(Fm3::String("time"));
        auto* text = dynamic_cast<Fm3::GuiText*>(element);
        return text ? SystemDoubles::Narrow(text->GetText()) : std::string("<none>");
    };
    std::u16string timedOut;
    // The expected text is taken from the GUI's own layout, so the test does not depend on its
    // wording.
    gui->GetElementText(timedOut, Fm3::String("timed_out"), Fm3::String("online"));

    Top()->Update(0.1);
    // 110 minus 100 leaves 10 seconds, given to FormatTime as 10000 milliseconds.
    EXPECT_EQ(timeShown(), SystemDoubles::Narrow(mode->FormatTime(10000, 0)));
    SetTime(109.5);
    Top()->Update(0.1);
    // At 109.5 half a second is left: the display already says that the time is up, but the state
    // changes only after the deadline itself.
    EXPECT_EQ(timeShown(), SystemDoubles::Narrow(timedOut)) << "up below one second here";
    EXPECT_EQ(Top()->GetType(), &StateCashBadConnection::ClassType());

    SetTime(111.0);
    Top()->Update(0.1);
    EXPECT_EQ(Top()->GetType(), &StateCashFinishedRace::ClassType());
    EXPECT_EQ(mode->mpOnlineTimeHud, nullptr) << "HUD layout 0";
}

// Here the session really ends, so a retry has to open a new one and log in again. An open
// connection is not enough for the note: the first login is refused and the race stays paused, the
// second is accepted and the race resumes.
TEST_F(StateCashBadConnectionTest, ASessionThatEndedIsReplacedByANewLoginWhoseRefusalKeepsTheRacePaused)
{
    mode->paused = 0;
    Fm3::ModeState* racing = LoseConnectionIn(StateCashRacing::ClassType());
    // Destroying the connection ends the session, and the event that tells the mode about it is
    // delivered by hand.
    connection->Destroy();
    Deliver(Fm3::MmxConnectionClosedEvent());
    ASSERT_EQ(DialogName(), "networkbox_retry");

    // The platform refuses the new session's login: its message stays, the
    // race stays paused.
    server.GetPlatform().ScriptError("login", 100, "wrong nickname or password");
    // Taken before the retry, so that one more session afterwards shows that a new one was opened.
    const int sessions = server.GetMux().GetSessionCount();
    EXPECT_TRUE(Command("retry"));
    // Both the dialog and its message are checked, because the connecting box has the same name
    // and would end the wait too early.
    ASSERT_TRUE(Pump([&] { return DialogName() == "networkbox" && Shown("message") == "wrong nickname or password"; }));
    EXPECT_EQ(server.GetMux().GetSessionCount(), sessions + 1);
    Top()->Update(0.1);
    EXPECT_EQ(DialogName(), "networkbox") << "no note that the connection is back";
    EXPECT_EQ(mode->paused, 1);

    // The session ends; accepted, the next login brings the note, and the
    // race goes on.
    connection->Destroy();
    Deliver(Fm3::MmxConnectionClosedEvent());
    EXPECT_TRUE(Command("retry"));
    // Pump updates only the connection, so the condition updates the state as well; it is in its
    // own update that the state opens the note.
    ASSERT_TRUE(Pump(
        [&]
        {
            Top()->Update(0.1);
            return DialogName() == "messagebox";
        }));
    EXPECT_EQ(Shown("message"), "message_cash_backonline");
    EXPECT_TRUE(Command("okay"));
    // Even after two new sessions the race goes on in the state object that was left at the start.
    EXPECT_EQ(Top(), racing);
    EXPECT_EQ(mode->paused, 0);
}
