// The game acquisition: its steps from the request to the confirmed game,
// the offers it ignores, the switch between race and challenge when no
// opponent waits, the account page and the game set up from the reply.

#include "game/race/cash/CashStateSupport.h"

#include "engine/network/mmx/MmxConnectionClosedEvent.h"
#include "game/physics/record/PlayerData.h"
#include "game/physics/record/RaceData.h"
#include "game/race/cash/StateCashAcquireGame.h"
#include "game/race/cash/StateCashStartMenu.h"
#include "game/race/cash/StateCashStarting.h"
#include "game/race/cashnet/CashCmdAcquireGame.h"
#include "game/race/cashnet/CashCmdConfirmGame.h"
#include "game/physics/record/RaceDataText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace CashStateTesting;

namespace AcquireGameTesting
{

// The helpers play the platform's part by hand. Acquire enters the state, then AcquireReply and
// Offer pass a reply or a push straight to the mode, so these tests start no server and wait for
// nothing. The replies must come in the order of the state's steps, since the state ignores an
// offer that comes too early, too late or with another attempt's id.
class StateCashAcquireGameTest : public CashStateFixture
{
protected:
    // The acquisition entered for the game mode with the acquisition id.
    StateCashAcquireGame* Acquire(int gameMode = 0, int acquisitionId = 5)
    {
        // Both values are in place before the state is entered. AcquireReply reads them back from
        // the mode, so a reply made after a retry carries the new mode and id.
        mode->gameMode = gameMode;
        mode->acquisitionId = acquisitionId;
        mode->SetState(&StateCashAcquireGame::ClassType());
        // Null when another state is on top. The mode keeps the state, so the pointer serves for
        // looking at it and for comparing it with Top(), not for deleting it.
        return dynamic_cast<StateCashAcquireGame*>(Top());
    }
    // The acquiregame reply with the code (and, for success, the
    // alternative).
    void AcquireReply(int code, const std::u16string& text = u"Play a challenge instead?",
                      const std::u16string& url = u"")
    {
        // Answer deletes the command. The text fills a different field by code: "alternative" for
        // 0, "errormessage" for anything else, and the url is used only with an error. A failed
        // ASSERT_TRUE leaves just this helper, and the calling test goes on.
        auto* command = new CashCmdAcquireGame(Top(), 0, mode->gameMode, mode->acquisitionId);
        if (code == 0)
            ASSERT_TRUE(Answer(command, {{"errorcode", u"0"}, {"alternative", text}}));
        else
            ASSERT_TRUE(Answer(command, {{"errorcode", std::u16string(u"") + Wide(code)},
                                         {"errormessage", text},
                                         {"errorurl", url}}));
    }
    void Offer(int acquireId, int code, const std::u16string& message = u"Rival is waiting. Play?")
    {
        // The push is built from its pairs and lives on the stack until OnEvent returns. It does
        // not pass through the connection, so the makers of InstallCashPushes are not needed here.
        CashPushEventGameAvailable push(ListOf({{"command", u"gameavailable"},
                                                {"acquireid", Wide(acquireId)},
                                                {"errorcode", Wide(code)},
                                                {"message", message}}));
        mode->OnEvent(&push);
    }
    static std::u16string Wide(int value)
    {
        // Digits and the minus sign are plain ASCII, so widening each character on its own is
        // enough: 300 becomes u"300".
        std::u16string text;
        for (char c : std::to_string(value))
            text += static_cast<char16_t>(c);
        return text;
    }
    int DialogsOpened() const
    {
        // Searching backwards from position 0 can match only at the start of the line, which makes
        // this a prefix test. The count covers the journal since it was last cleared, so compare
        // it with an earlier count rather than with a fixed number.
        return static_cast<int>(std::count_if(journal.begin(), journal.end(),
                                              [](const std::string& line)
                                              { return line.rfind("gui dialog ", 0) == 0; }));
    }
};

} // namespace AcquireGameTesting

using namespace AcquireGameTesting;

// One attempt with id 5 goes from Requested through Searching to Offered. Between the steps come
// messages that must change nothing: an offer too early, a second success, an offer with id 4 and
// an offer after the question is already shown.
TEST_F(StateCashAcquireGameTest, StepsFromTheRequestToTheOfferIgnoringOffersOfOtherAttempts)
{
    StateCashAcquireGame* state = Acquire(0, 5);
    ASSERT_NE(state, nullptr);
    EXPECT_EQ(state->step, StateCashAcquireGame::Requested);
    EXPECT_EQ(DialogName(), "networkbox");
    EXPECT_EQ(Shown("message"), "message_cash_connecting");
    // Kept only to compare addresses later: the same pointer after the reply shows that the box
    // was not replaced by a new one with the same name.
    Fm3::GuiElement* connecting = TopDialog();

    // An offer before the server accepted the request is not for this step.
    Offer(5, 0);
    EXPECT_EQ(state->step, StateCashAcquireGame::Requested);

    // Taken after the connecting box has opened, so an equal count later means that neither the
    // reply nor the ignored offer opened another one.
    const int opened = DialogsOpened();
    AcquireReply(0, u"Nobody races now; a challenge?");
    EXPECT_EQ(state->step, StateCashAcquireGame::Searching);
    EXPECT_EQ(TopDialog(), connecting) << "connecting stays shown";
    EXPECT_EQ(DialogsOpened(), opened);
    EXPECT_EQ(state->alternative, u"Nobody races now; a challenge?");
    // A second success changes nothing.
    AcquireReply(0, u"other");
    EXPECT_EQ(state->alternative, u"Nobody races now; a challenge?");

    // The step is right this time and only the id differs, 4 against 5, so this offer is turned
    // away by its id alone.
    Offer(4, 0);
    EXPECT_EQ(state->step, StateCashAcquireGame::Searching) << "an older attempt's offer";
    EXPECT_EQ(DialogsOpened(), opened);

    Offer(5, 0, u"Rival (1:02.000) is waiting. Play?");
    EXPECT_EQ(state->step, StateCashAcquireGame::Offered);
    EXPECT_EQ(DialogName(), "yesno");
    EXPECT_EQ(Shown("message"), "Rival (1:02.000) is waiting. Play?");
    EXPECT_EQ(Shown("yes"), "startup_yes");
    EXPECT_EQ(Shown("no"), "startup_no");

    // The id matches and code 300 would lead to NoOpponent while searching, so only the step keeps
    // the question on the screen.
    Offer(5, 300);
    EXPECT_EQ(state->step, StateCashAcquireGame::Offered) << "outside step 2 an offer is ignored";

    EXPECT_TRUE(Command("no"));
    EXPECT_EQ(Top()->GetType(), &StateCashStartMenu::ClassType());
}

// Each row starts in one game mode with id 8 and is told by code 300 that nobody waits. For mode 0
// the retry button reads "dialog_challenge", and pressing it leaves mode 1 and id 9; for mode 1
// the way leads back to 0.
TEST_F(StateCashAcquireGameTest, NoOpponentOffersTheOtherGameModeWhichRetryStartsWithTheNextId)
{
    struct Case
    {
        int gameMode;
        const char* retryText;
        int nextMode;
    };
    const Case cases[] = {
        {0, "dialog_challenge", 1},
        {1, "startmenu_cash_race", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.retryText);
        StateCashAcquireGame* state = Acquire(c.gameMode, 8);
        AcquireReply(0, u"Try the other kind of game?");
        // The offer brings its own default message, yet the box must show the alternative kept
        // from the acquire reply.
        Offer(8, 300);
        EXPECT_EQ(state->step, StateCashAcquireGame::NoOpponent);
        EXPECT_EQ(DialogName(), "networkbox_retry");
        EXPECT_EQ(Shown("message"), "Try the other kind of game?");
        EXPECT_EQ(Shown("retry"), c.retryText);
        EXPECT_EQ(Shown("cancel"), "dialog_wait");

        EXPECT_TRUE(Command("retry"));
        // The state object stays the same through the retry, so what it kept from the last attempt
        // has to be reset: the step is Requested again and the alternative is empty.
        EXPECT_EQ(Top(), state) << "the acquisition starts again";
        EXPECT_EQ(state->step, StateCashAcquireGame::Requested);
        // With the id raised from 8 to 9, a late offer for the first attempt no longer matches.
        EXPECT_EQ(mode->acquisitionId, 9);
        EXPECT_EQ(mode->gameMode, c.nextMode);
        EXPECT_EQ(state->alternative, u"");
    }
}

// The button "cancel" does something different in each step: while searching it opens the box that
// offers to wait, in that box it leads to the lobby, and after a failure it switches to the menu.
TEST_F(StateCashAcquireGameTest, CancelWhileSearchingOffersToWaitAndOtherOfferCodesEndTheAttempt)
{
    StateCashAcquireGame* state = Acquire(0, 2);
    AcquireReply(0, u"Wait or try a challenge?");
    EXPECT_TRUE(Command("cancel"));
    EXPECT_EQ(state->step, StateCashAcquireGame::NoOpponent);
    EXPECT_EQ(DialogName(), "networkbox_retry");
    EXPECT_EQ(Shown("message"), "Wait or try a challenge?");
    EXPECT_TRUE(Command("cancel"));
    EXPECT_EQ(Top()->GetType(), &StateCashStartMenu::ClassType());

    state = Acquire(0, 3);
    AcquireReply(0);
    // The id and the step are both right, so it is code 301 that ends the attempt, where 300 would
    // have offered the other game mode.
    Offer(3, 301);
    EXPECT_EQ(state->step, StateCashAcquireGame::Failed);
    EXPECT_EQ(DialogName(), "networkbox");
    EXPECT_EQ(Shown("message"), "message_network_error");
    // Emptied first, so that a "SwitchToMenu" found below can only come from this cancel.
    journal.clear();
    EXPECT_TRUE(Command("cancel"));
    EXPECT_NE(std::find(journal.begin(), journal.end(), "SwitchToMenu"), journal.end());

    // A closed connection ends the attempt the same way.
    state = Acquire(0, 4);
    // No acquire reply came before, so the connection closes while the step is still Requested.
    Deliver(Fm3::MmxConnectionClosedEvent());
    EXPECT_EQ(state->step, StateCashAcquireGame::Failed);
    EXPECT_EQ(Shown("message"), "message_network_error");
}

// Code 200 brings the box with a link to the account page, code 202 only a message, and both reach
// AccountInvalid. Leaving by the link or by "okay" ends the game, while "cancel" returns to the
// lobby.
TEST_F(StateCashAcquireGameTest, AccountErrorsShowTheAccountPageOrTheMessageWithTheWayBackToTheLobby)
{
    StateCashAcquireGame* state = Acquire();
    AcquireReply(200, u"Your account is locked.", u"http://pay.example:8080/account/7");
    EXPECT_EQ(state->step, StateCashAcquireGame::AccountInvalid);
    EXPECT_EQ(DialogName(), "cash_account_invalid");
    EXPECT_EQ(Shown("message"), "Your account is locked.");
    EXPECT_EQ(Shown("url"), "pay.example");
    EXPECT_EQ(Shown("cancel"), "dialog_lobby");
    // The page opens when the game ends.
    const int quits = system.quits;
    // The address is not opened at once: it is stored as the exit address in full, with port and
    // path, although the link shows only the host.
    EXPECT_TRUE(Command("url"));
    EXPECT_EQ(system.GetExitUrl(), u"http://pay.example:8080/account/7");
    EXPECT_EQ(system.quits, quits + 1);

    // Without this the address of the first case could still be stored, and the check for an empty
    // one below would say nothing about the file address.
    system.SetExitUrl(nullptr);
    state = Acquire();
    AcquireReply(200, u"Locked.", u"file:///etc/passwd");
    EXPECT_TRUE(Command("okay"));
    EXPECT_EQ(system.GetExitUrl(), u"") << "only web addresses are opened";
    // Counted from the value before the first case: the refused address does not keep "okay" from
    // ending the game.
    EXPECT_EQ(system.quits, quits + 2);

    state = Acquire();
    AcquireReply(202, u"Not in your country.");
    EXPECT_EQ(state->step, StateCashAcquireGame::AccountInvalid);
    EXPECT_EQ(DialogName(), "networkbox");
    EXPECT_EQ(Shown("message"), "Not in your country.");
    EXPECT_EQ(Shown("cancel"), "dialog_lobby");
    EXPECT_TRUE(Command("cancel"));
    EXPECT_EQ(Top()->GetType(), &StateCashStartMenu::ClassType());

    // Any other code shows the error and keeps the step.
    state = Acquire();
    // The reply has no message of its own, and the box shows the general network error instead of
    // an empty line.
    AcquireReply(1, u"");
    EXPECT_EQ(state->step, StateCashAcquireGame::Requested);
    EXPECT_EQ(Shown("message"), "message_network_error");
}

TEST(HostLabelTest, TheAccountPageShowsTheHostOfItsAddress)
{
    struct Case
    {
        std::u16string url;
        std::u16string shown;
    };
    const Case cases[] = {
        {u"http://host.example:8080/path", u"host.example"},
        {u"http://host.example/path:80", u"host.example"},
        {u"http://host.example", u"host.example"},
        {u"https://a.example/x", u"https"},
        {u"host.example:81/x", u"host.example"},
        {u"", u""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StateCashAcquireGame::HostLabel(c.url), c.shown) << SystemDoubles::Narrow(c.url);
}

// The opponent's run comes from the data when it decodes, otherwise it is made from the nickname,
// and without either there is none. Each row goes through the whole acquisition, because a confirm
// reply counts only in the step Confirming.
TEST_F(StateCashAcquireGameTest, TheConfirmedGameHasTheServersHashDeadlineAndOpponentRun)
{
    // A run made from the nickname takes its player's edition from this parameter, which is
    // checked at the end of the loop.
    application.parameters.Set(Fm3::String("edition"), Fm3::String("demo"));
    Fm3::Pointer<PlayerData> rival(new PlayerData);
    rival->mName = u"Rival";
    Fm3::Pointer<RaceData> recorded(
        new RaceData(rival, CashMode::CashTrack, CashMode::CashWeather, CashMode::CashRaceType, 0, 0));
    // This time marks the recorded run: 61000 after the reply means that the data was decoded,
    // while a run made from the nickname has 0.
    recorded->mFinalTime = 61000;
    Fm3::String recordedText;
    ASSERT_TRUE(RaceDataText::Encode(recordedText, recorded));
    std::u16string recordedWide;
    for (const char* c = recordedText.GetText(); *c; ++c)
        recordedWide += static_cast<char16_t>(*c);

    struct Case
    {
        const char* name;
        std::u16string data;
        std::u16string nick;
        // The opponent run expected: recorded, made from the nickname, none.
        char run;
    };
    const Case cases[] = {
        {"recorded run", recordedWide, u"Rival", 'r'},
        {"data that does not decode", u"bm90IGEgcnVu", u"Nick", 'n'},
        {"no data", u"", u"Nick", 'n'},
        {"neither", u"", u"", '-'},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SetTime(100.0);
        // The hash and the ghost of the row before are removed, so that they cannot pass for the
        // result of this one.
        mode->gameHash = 0;
        mode->SetGhost(nullptr);
        StateCashAcquireGame* state = Acquire(0, 1);
        AcquireReply(0);
        Offer(1, 0);
        ASSERT_TRUE(Command("yes"));
        EXPECT_EQ(state->step, StateCashAcquireGame::Confirming);
        EXPECT_EQ(Shown("message"), "message_cash_connecting");
        ASSERT_TRUE(Answer(new CashCmdConfirmGame(state), {{"errorcode", u"0"},
                                                           {"hash", u"4711"},
                                                           {"maxtime", u"240"},
                                                           {"opponentdata", c.data},
                                                           {"opponentnick", c.nick},
                                                           {"opponentbesttime", u"62000"}}));
        EXPECT_EQ(Top()->GetType(), &StateCashStarting::ClassType());
        EXPECT_EQ(mode->gameHash, 4711);
        // The reply gives a duration and the mode keeps a point in time: 100 seconds now plus a
        // maxtime of 240 make 340.
        EXPECT_DOUBLE_EQ(mode->deadline, 340.0);
        RaceData* ghost = mode->ghost.Get();
        // The reply has a best time in this row too, but without data and nickname that alone
        // makes no opponent.
        if (c.run == '-')
        {
            EXPECT_EQ(ghost, nullptr);
            continue;
        }
        ASSERT_NE(ghost, nullptr);
        // The best time is the reply's 62000 even for the recorded run, whose own final time stays
        // 61000.
        EXPECT_EQ(ghost->mBestTime, 62000);
        EXPECT_EQ(ghost->mTrackId, CashMode::CashTrack);
        EXPECT_EQ(ghost->mRaceType, CashMode::CashRaceType);
        ASSERT_NE(ghost->mpPlayerData.Get(), nullptr);
        EXPECT_EQ(ghost->mpPlayerData->mName, c.nick);
        if (c.run == 'r')
        {
            EXPECT_EQ(ghost->mFinalTime, 61000) << "the recorded run itself";
            continue;
        }
        EXPECT_EQ(ghost->mWeatherId, CashMode::CashWeather);
        EXPECT_EQ(ghost->mCredit, 0);
        EXPECT_EQ(ghost->mpPlayerData->mEdition, Fm3::String("demo"));
        // The made run does have its list of key events, so code that reads the list finds an
        // object and not null.
        ASSERT_NE(ghost->mpKeyEvents.Get(), nullptr);
        EXPECT_EQ(ghost->mFinalTime, 0) << "a run without recorded input";
    }
}

// An error reply leaves the state on top with the server's message. The second half sends a good
// reply in the step Requested, where it must have no effect.
TEST_F(StateCashAcquireGameTest, AConfirmErrorShowsTheMessageAndAConfirmOutsideItsStepIsIgnored)
{
    StateCashAcquireGame* state = Acquire(0, 1);
    AcquireReply(0);
    Offer(1, 0);
    ASSERT_TRUE(Command("yes"));
    ASSERT_TRUE(Answer(new CashCmdConfirmGame(state),
                       {{"errorcode", u"5"}, {"errormessage", u"The opponent left."}}));
    EXPECT_EQ(Top(), state);
    EXPECT_EQ(Shown("message"), "The opponent left.");

    state = Acquire(0, 2);
    // Answer returns true because the reply itself is well formed; it is the state that ignores
    // it, so the hash stays 0.
    ASSERT_TRUE(
        Answer(new CashCmdConfirmGame(state), {{"errorcode", u"0"}, {"hash", u"1"}, {"maxtime", u"9"}}));
    EXPECT_EQ(Top(), state) << "no game was confirmed in step 1";
    EXPECT_EQ(mode->gameHash, 0);
}
