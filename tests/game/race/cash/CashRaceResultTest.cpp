// Sending the result of a cash race and its pages: the "finishedrace"
// command of the run, its messages, the error rule, the retry offer with a
// new command of the same values, giving the result up, and the result
// pages with the two runs ranked.

#include "game/race/cash/CashRaceSupport.h"

#include "game/race/cash/StateCashFinished.h"
#include "game/race/cash/StateCashFinishedRace.h"
#include "game/race/cashnet/CashCmdFinishedRace.h"

using namespace CashRaceTesting;

namespace CashRaceResultTesting
{

// An element of a name, as a command carries it.
class NamedElement : public Fm3::GuiElement
{
public:
    // An element outside any dialog, so that a test can hand a state's OnCommand a button name
    // without pressing a button on screen.
    explicit NamedElement(const char* name) : GuiElement(nullptr, Fm3::String(name), 1.0f, 0.0f) {}
    void Update(float) override {}
};

// Each test brings the mode into StateCashFinishedRace with SendFinishedRun and then plays the
// connection's part with Reply or LoseConnection. States change at once on these calls, but the
// dialogs follow only with GuiFrame, so run it before looking one up with OpenDialog.
class CashRaceResultTest : public CashRaceFixture
{
protected:
    // A finished run of 61.234 s against "Rival", sent.
    void SendFinishedRun(int ownFinal = 61234, std::vector<int> opponentTimes = {20000, 40000, 65000})
    {
        // The 600 keeps the deadline far off, so the box reports the sending and not the passed
        // time.
        StartGame(600.0, OpponentRun("Rival", opponentTimes));
        RaceData* run = cash->own->GetRecord();
        // An ownFinal of 0 stands for a run that was given up: status Out and no finish time.
        run->mStatus = ownFinal > 0 ? RaceData::Finished : RaceData::Out;
        run->mFinalTime = ownFinal;
        run->mFaultCount = 1;
        // 61234 gives the three times 21000, 41000 and 61234; 0 is skipped and leaves two
        // checkpoints without a finish. A finish time passed in should be above 41000, or the
        // times no longer ascend.
        for (int t : {21000, 41000, ownFinal})
            if (t > 0)
                run->mCheckpointTimes.Append(t);
        // The record has to be complete by now, because the command takes its values from it.
        EnterCash("StateCashFinishedRace");
        GuiFrame();
    }

    // Finds the state by its name and not as the top of the stack; null if the name belongs to
    // another type.
    StateCashFinishedRace* Sending() const
    {
        return dynamic_cast<StateCashFinishedRace*>(Registered("StateCashFinishedRace"));
    }
    StateCashFinished* Pages() const
    {
        return dynamic_cast<StateCashFinished*>(Registered("StateCashFinished"));
    }

    // The text the GUI shows for the id.
    std::string Shown(Fm3::GuiDialog* dialog, const char* id) const { return DialogText(dialog, id); }
};

} // namespace CashRaceResultTesting

using namespace CashRaceResultTesting;

// Follows one run the whole way: the request's values, the encoded race data, the box during the
// send, the reply, the result page and the return to the lobby.
TEST_F(CashRaceResultTest, TheRunGoesOutWithItsRaceDataAndTheReplysMessageLeadsToTheResult)
{
    SendFinishedRun();
    ASSERT_EQ(connection->sends.size(), 1u);
    auto* command = connection->Last<CashCmdFinishedRace>();
    ASSERT_NE(command, nullptr);
    const Fm3::MmxNameValueList& pairs = command->GetRequestList();
    EXPECT_EQ(SystemDoubles::Narrow(pairs.GetValue(Fm3::String("command"))), "finishedrace");
    EXPECT_EQ(SystemDoubles::Narrow(pairs.GetValue(Fm3::String("finished"))), "1");
    EXPECT_EQ(SystemDoubles::Narrow(pairs.GetValue(Fm3::String("time"))), "61234");
    EXPECT_EQ(SystemDoubles::Narrow(pairs.GetValue(Fm3::String("crashes"))), "1");
    // The data decode to the own run.
    Fm3::Pointer<RaceData> sent =
        RaceDataText::Decode(Fm3::String(SystemDoubles::Narrow(pairs.GetValue(Fm3::String("data"))).c_str()));
    ASSERT_NE(sent, nullptr);
    EXPECT_EQ(sent->mFinalTime, 61234);
    // The run carries the hash of its game in mCredit, which ties the data to the match.
    EXPECT_EQ(sent->mCredit, 4711);
    EXPECT_EQ(SystemDoubles::Narrow(sent->mpPlayerData->mName), "Hanna");
    // In time: the box says the run is being sent.
    ASSERT_NE(OpenDialog("networkbox"), nullptr);
    EXPECT_EQ(Shown(OpenDialog("networkbox"), "message"), GuiText("message_sendgame"));

    ASSERT_TRUE((Reply<CashCmdFinishedRace>({{"errorcode", u"0"}, {"message", u"You won 1.80."}})));
    EXPECT_EQ(CashTop(), "StateCashFinished");
    // The pages start on page 0, which shows no dialog. Frame turns to the first real page, here
    // the result as there is just one message, and GuiFrame then opens its dialog.
    Frame();
    GuiFrame();
    EXPECT_EQ(OpenDialog("networkbox"), nullptr);
    Fm3::GuiDialog* result = OpenDialog("cash_result");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Shown(result, "message"), "You won 1.80.");
    EXPECT_EQ(Shown(result, "name0"), "Hanna");
    // 61234 ms are 1 minute, 1 second and 234 ms; the minutes are padded with a space to two
    // places.
    EXPECT_EQ(Shown(result, "time0"), " 1:01.234");
    EXPECT_EQ(Shown(result, "rank1"), "2");
    EXPECT_EQ(Shown(result, "name1"), "Rival");
    EXPECT_EQ(Shown(result, "time1"), " 1:05.000");
    // One page: "okay" returns to the lobby.
    ASSERT_TRUE(PressIn(result, "okay"));
    EXPECT_EQ(CashTop(), "StateCashStartMenu");
    GuiFrame();
    EXPECT_EQ(OpenDialog("cash_result"), nullptr);
}

TEST_F(CashRaceResultTest, AFinishAfterTheDeadlineSaysTheTimeIsUp)
{
    StartGame(10.0, OpponentRun("Rival", {65000}));
    cash->own->GetRecord()->mStatus = RaceData::Finished;
    // One second past the deadline that the 10.0 above sets. The run is still sent as usual; only
    // the message in the box differs.
    application.SetTime(1011.0);
    EnterCash("StateCashFinishedRace");
    GuiFrame();
    EXPECT_EQ(Shown(OpenDialog("networkbox"), "message"), GuiText("message_passed_timeout"));
}

TEST_F(CashRaceResultTest, AnErrorReplyShowsItsMessageOrTheNetworkError)
{
    struct Case
    {
        const char16_t* message;
        std::string shown;
    } cases[] = {
        {u"Game over.", "Game over."},
        {u"x", "x"},
    };
    // An error reply leaves the sending state on top, so the second round starts its game from
    // there. Even a message of one character is shown as it is.
    for (const Case& c : cases)
    {
        SendFinishedRun();
        ASSERT_TRUE((Reply<CashCmdFinishedRace>({{"errorcode", u"5"}, {"errormessage", c.message}})));
        GuiFrame();
        EXPECT_EQ(CashTop(), "StateCashFinishedRace");
        EXPECT_EQ(Shown(OpenDialog("networkbox"), "message"), c.shown);
    }
    // An empty error message falls back to the network error. The reply is played by hand here:
    // fill the response list, parse it, then deliver the event that brings the command to the
    // state.
    SendFinishedRun();
    auto* command = connection->Last<CashCmdFinishedRace>();
    command->GetResponseList().Add(Fm3::String("errorcode"), u"5");
    command->GetResponseList().Add(Fm3::String("errormessage"), u"");
    ASSERT_TRUE(command->ParseResponse());
    Fm3::MmxResponseEvent event(command);
    Deliver(event);
    GuiFrame();
    EXPECT_EQ(Shown(OpenDialog("networkbox"), "message"), GuiText("message_network_error"));
}

TEST_F(CashRaceResultTest, RetryAfterTheConnectionClosedSendsANewCommandOfTheSameValues)
{
    SendFinishedRun();
    LoseConnection(true);
    GuiFrame();
    EXPECT_EQ(CashTop(), "StateCashFinishedRace");
    Fm3::GuiDialog* offer = OpenDialog("networkbox_retry");
    ASSERT_NE(offer, nullptr);
    EXPECT_EQ(Shown(offer, "message"), GuiText("message_network_retry"));

    // The connection deleted the first command with its batch: the retry
    // logs in on the new session and builds its own.
    connection->sent.front().reset();
    // The first command is gone by now, so the retry has to take its values from the run and not
    // from the old command.
    ASSERT_TRUE(PressIn(offer, "retry"));
    ASSERT_EQ(connection->calls, std::vector<std::string>{"Open encrypted"});
    ASSERT_EQ(connection->sends.size(), 3u);
    // A search backwards from position 0 can match only at the start, so this checks the prefix
    // and leaves the rest of the login open.
    EXPECT_EQ(connection->sends[1].rfind("command=login&nick=Hanna&", 0), 0u) << connection->sends[1];
    // Compares the whole request, race data included: the platform can recognise the repeated
    // result only if nothing in it changed.
    EXPECT_EQ(connection->sends[2], connection->sends[0]);
    GuiFrame();
    EXPECT_EQ(Shown(OpenDialog("networkbox"), "message"), GuiText("message_sendgame"));

    // A connection that only went bad is retried as it is.
    LoseConnection(false);
    GuiFrame();
    ASSERT_TRUE(PressIn(OpenDialog("networkbox_retry"), "retry"));
    EXPECT_EQ(connection->calls.back(), "Resend");
    // Resend repeats the batch the connection still holds, so no fourth request is added.
    EXPECT_EQ(connection->sends.size(), 3u);

    ASSERT_TRUE((Reply<CashCmdFinishedRace>({{"errorcode", u"0"}, {"message", u"You won."}})));
    EXPECT_EQ(CashTop(), "StateCashFinished");
    EXPECT_EQ(Pages()->messageCount, 1);
}

TEST_F(CashRaceResultTest, CancelGivesTheResultUp)
{
    struct Case
    {
        bool closed;
        const char* next;
    } cases[] = {
        {true, "StateCashLogin"},
        {false, "StateCashStartMenu"},
    };
    // A closed session needs a new login before the lobby can be used; one that only went bad is
    // still logged in and goes straight to the lobby.
    for (const Case& c : cases)
    {
        SendFinishedRun();
        LoseConnection(c.closed);
        GuiFrame();
        ASSERT_TRUE(PressIn(OpenDialog("networkbox_retry"), "cancel"));
        EXPECT_EQ(CashTop(), c.next);
        EXPECT_EQ(connection->sends.size(), 1u);
        // Both rounds share the connection. Left as it is, the second would count two sends and
        // find the session still closed.
        connection->sends.clear();
        connection->closed = false;
    }
}

TEST_F(CashRaceResultTest, TwoMessagesMakeAMessagePageBeforeTheResult)
{
    SendFinishedRun();
    // Appended before the reply, so the reply's own message comes second. The last message heads
    // the result page, and those before it get a message page each.
    Sending()->messages.Append(u"Your opponent gave up.");
    ASSERT_TRUE((Reply<CashCmdFinishedRace>({{"errorcode", u"0"}, {"message", u"You won."}})));
    StateCashFinished* pages = Pages();
    EXPECT_EQ(pages->messageCount, 2);
    EXPECT_EQ(pages->page, 0);
    Frame();
    EXPECT_EQ(pages->page, 1);
    GuiFrame();
    Fm3::GuiDialog* box = OpenDialog("messagebox");
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(Shown(box, "message"), "Your opponent gave up.");
    EXPECT_EQ(OpenDialog("cash_result"), nullptr);
    // The message page is shown with the camera's focus on the own racer.
    EXPECT_EQ(cash->GetFocusAvatar(), cash->own);

    ASSERT_TRUE(PressIn(box, "okay"));
    EXPECT_EQ(pages->page, 2);
    // Leaving page 1 lets go of the focus racer.
    EXPECT_EQ(cash->GetFocusAvatar(), nullptr);
    GuiFrame();
    EXPECT_EQ(OpenDialog("messagebox"), nullptr);
    ASSERT_NE(OpenDialog("cash_result"), nullptr);
    EXPECT_EQ(Shown(OpenDialog("cash_result"), "message"), "You won.");
    ASSERT_TRUE(PressIn(OpenDialog("cash_result"), "okay"));
    EXPECT_EQ(CashTop(), "StateCashStartMenu");
}

TEST_F(CashRaceResultTest, GameLeavesForTheLobbyFromAnyPage)
{
    // Page 1 of two skips the result; on the result page it leaves as
    // "okay" does.
    for (int page : {1, 2})
    {
        SCOPED_TRACE(page);
        SendFinishedRun();
        Sending()->messages.Append(u"Your opponent gave up.");
        ASSERT_TRUE((Reply<CashCmdFinishedRace>({{"errorcode", u"0"}, {"message", u"You won."}})));
        Frame();
        GuiFrame();
        if (page == 2)
        {
            // Turns from the message page to the result, page 2.
            ASSERT_TRUE(PressIn(OpenDialog("messagebox"), "okay"));
        }
        ASSERT_EQ(Pages()->page, page);
        GuiFrame();
        NamedElement game("game");
        EXPECT_TRUE(Pages()->OnCommand(&game));
        EXPECT_EQ(CashTop(), "StateCashStartMenu");
        // The dialogs close with the next GUI frame and not in the command itself.
        GuiFrame();
        EXPECT_EQ(OpenDialog("messagebox"), nullptr);
        EXPECT_EQ(OpenDialog("cash_result"), nullptr);
    }
}

TEST_F(CashRaceResultTest, WithoutMessagesTheResultIsTitledAsARanking)
{
    SendFinishedRun();
    // Entered without a reply, so there are no messages to show.
    EnterCash("StateCashFinished");
    StateCashFinished* pages = Pages();
    EXPECT_EQ(pages->messageCount, 0);
    // Called directly, because turning the page with no messages would leave for the lobby, as
    // Escape does below.
    pages->ShowPage(1);
    GuiFrame();
    ASSERT_NE(OpenDialog("cash_result"), nullptr);
    EXPECT_EQ(Shown(OpenDialog("cash_result"), "message"), GuiText("race_result_title"));
    // Escape on page 0 turns the page: none is left.
    CashKey(KeyEscape);
    EXPECT_EQ(CashTop(), "StateCashStartMenu");
}

TEST_F(CashRaceResultTest, TheRunsRankByTheirFinishTimesAndAnUnfinishedRunComesLast)
{
    struct Case
    {
        int own;
        int opponent;
        bool opponentFirst;
    } cases[] = {
        {61000, 61000, true}, {0, 59000, true}, {60999, 61000, false}, {61000, 0, false}, {0, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.own) + " " + std::to_string(c.opponent));
        // The opponent leads only with a finish time that is no later than the own one, or when
        // the own run has none. With 0 on both sides the own run stays first.
        EXPECT_EQ(StateCashFinished::OpponentFirst(c.own, c.opponent), c.opponentFirst);
    }

    // The same through the result dialog: each row shows its rank, name
    // and time.
    struct Row
    {
        const char* name;
        const char* time;
    };
    struct Ranking
    {
        int own;
        // The checkpoint times, the third being the finish. {20000, 40000} stops short of it:
        // ranked by its last time, 40000 would beat 61000, yet the run must come last and show no
        // time.
        std::vector<int> opponent;
        Row first;
        Row second;
    } rankings[] = {
        // A tie goes to the opponent.
        {61000, {20000, 40000, 61000}, {"Rival", " 1:01.000"}, {"Hanna", " 1:01.000"}},
        // The unfinished own run passed two checkpoints: its time is 0.
        {0, {20000, 40000, 59000}, {"Rival", " 0:59.000"}, {"Hanna", "-:--.---"}},
        {60999, {20000, 40000, 61000}, {"Hanna", " 1:00.999"}, {"Rival", " 1:01.000"}},
        // The opponent's run that stopped before the finish comes last.
        {61000, {20000, 40000}, {"Hanna", " 1:01.000"}, {"Rival", "-:--.---"}},
    };
    for (const Ranking& c : rankings)
    {
        SCOPED_TRACE(std::to_string(c.own) + " " + std::to_string(c.opponent.back()));
        SendFinishedRun(c.own, c.opponent);
        ASSERT_TRUE((Reply<CashCmdFinishedRace>({{"errorcode", u"0"}, {"message", u"Over."}})));
        Frame();
        GuiFrame();
        Fm3::GuiDialog* result = OpenDialog("cash_result");
        ASSERT_NE(result, nullptr);
        EXPECT_EQ(Shown(result, "rank0"), "1");
        EXPECT_EQ(Shown(result, "name0"), c.first.name);
        EXPECT_EQ(Shown(result, "time0"), c.first.time);
        EXPECT_EQ(Shown(result, "rank1"), "2");
        EXPECT_EQ(Shown(result, "name1"), c.second.name);
        EXPECT_EQ(Shown(result, "time1"), c.second.time);
    }

    // Without an opponent the second row is empty.
    SendFinishedRun();
    // Taken away after the send and before the reply, so the result page is built with no opponent
    // to read from.
    cash->mpOpponentAvatar = nullptr;
    ASSERT_TRUE((Reply<CashCmdFinishedRace>({{"errorcode", u"0"}, {"message", u"Alone."}})));
    Frame();
    GuiFrame();
    Fm3::GuiDialog* result = OpenDialog("cash_result");
    ASSERT_NE(result, nullptr);
    EXPECT_EQ(Shown(result, "name0"), "Hanna");
    EXPECT_EQ(Shown(result, "rank1"), "");
    EXPECT_EQ(Shown(result, "name1"), "");
    EXPECT_EQ(Shown(result, "time1"), "");
}
