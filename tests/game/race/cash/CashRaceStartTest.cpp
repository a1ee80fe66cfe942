// The cash race from the confirmed game to the sending of the result: the
// start against the opponent's run, the online time and its end, the run
// with its checkpoints, its stop and its play-statistics record, the pause
// and giving up.

#include "game/race/cash/CashRaceSupport.h"

#include "game/physics/race/RaceStoppedEvent.h"
#include "game/physics/record/RaceCheckpointEvent.h"
#include "game/race/cash/CashRaceRules.h"
#include "game/race/cash/StateCashFinishedRace.h"
#include "game/race/cash/StateCashPaused.h"
#include "game/race/cash/StateCashRacing.h"
#include "game/race/cash/StateCashStarting.h"
#include "game/race/cashnet/CashCmdFinishedRace.h"

#include <cfloat>
#include <cstdint>
#include <limits>

using namespace CashRaceTesting;

namespace CashRaceStartTesting
{

// Drives a cash race through its states, from the start to the result handed to the connection,
// with scripted racers and a clock that the tests set. RaceRival brings the mode into racing,
// StopOwnRun fills the own run's record and delivers the stop event, and SentResult reads back the
// newest result command. The helpers share the fixture's mode, clock and connection, so order
// matters: a run can be stopped once a start has created the own skier. Run times are in
// milliseconds, the clock and the deadline in seconds.
class CashRaceStartTest : public CashRaceFixture
{
protected:
    // A game against "Rival", whose run passed the three checkpoints at
    // 20, 40 and 65 s; the player pushes off.
    void RaceRival(double secondsAhead = 600.0)
    {
        StartGame(secondsAhead, OpponentRun("Rival", {20000, 40000, 65000}));
        // The key stays down after this helper returns, so a test that enters the start again has
        // to clear it first.
        system.keysDown[AccelerateKey] = true;
        Frame();
        // A failed assertion here ends this helper, not the test that called it.
        ASSERT_EQ(CashTop(), "StateCashRacing");
    }

    // The own run stops with that status, time and the checkpoints passed.
    void StopOwnRun(RaceData::RunStatus status, int finalTime, const std::vector<int>& checkpoints)
    {
        RaceData* run = cash->own->GetRecord();
        run->mStatus = status;
        run->mFinalTime = finalTime;
        run->mDistance = 1234;
        run->mWeatherId = CashMode::CashWeather;
        run->mFaultCount = 2;
        // The times are appended to what the record already holds, so a second stop of the same
        // run would add to the first one's list.
        for (int t : checkpoints)
            run->mCheckpointTimes.Append(t);
        RaceStoppedEvent stopped(cash->own, *run);
        // The event goes through the mode to its current state, so a change of state has happened
        // by the time this returns, without a frame.
        Deliver(stopped);
    }

    // The online-time element's text after a frame at that application
    // time (read before the GUI's frame deletes an element the frame
    // closed).
    std::string OnlineTimeAfterFrame(double now)
    {
        // The time is absolute and stays set for later frames. The games here start at 1000, so
        // 1030.5 means 30.5 s after the start.
        application.SetTime(now);
        // The pointer is taken before the update because that update may leave the state and close
        // the element. No GUI frame runs here, so its last text can still be read.
        Fm3::GuiDialog* element = cash->mpOnlineTimeHud;
        cash->Update(0.02);
        return DialogText(element, "time");
    }

    // The values of the last "finishedrace" sent.
    std::string SentResult() const
    {
        // The newest command counts, so after two results the earlier one is not seen. The text
        // reads finished, time, crashes: "1 61234 2" is a finished run of 61.234 s with two
        // faults.
        auto* command = connection->Last<CashCmdFinishedRace>();
        if (!command)
            return "<none>";
        const Fm3::MmxNameValueList& list = command->GetRequestList();
        return SystemDoubles::Narrow(list.GetValue(Fm3::String("finished"))) + " " +
               SystemDoubles::Narrow(list.GetValue(Fm3::String("time"))) + " " +
               SystemDoubles::Narrow(list.GetValue(Fm3::String("crashes")));
    }
};

} // namespace CashRaceStartTesting

using namespace CashRaceStartTesting;

TEST_F(CashRaceStartTest, TheStartPlacesTheOwnSkierAndTheOpponentUnderBothLinesAndWaitsForTheAccelerateKey)
{
    // 83456 ms is 1 min 23.456 s, the text expected on the name line below.
    cash->topTime = 83456;
    cash->topTimeText = cash->FormatTime(83456, 3);
    ProfileConfig::SetShowGhosts(profile, 0);
    StartGame(600.0, OpponentRun("Rival", {20000, 40000, 65000}));
    auto* start = dynamic_cast<StateCashStarting*>(cash->GetStack()->GetTop());
    ASSERT_NE(start, nullptr);

    // The own run carries the top time and the game's hash; the opponent
    // races without physics when the profile hides ghosts.
    EXPECT_TRUE(Has("CreateOwnSkier 83456"));
    // The racer's number is the avatar count when it is created, so "racer1" also proves that the
    // own skier was added first.
    EXPECT_TRUE(Has("CreateSkierFromRaceData racer1 hidden"));
    ASSERT_EQ(cash->GetAvatarCount(), 2);
    EXPECT_EQ(cash->own->GetRecord()->mCredit, 4711);
    EXPECT_EQ(cash->GetFocusAvatar(), cash->own);
    EXPECT_EQ(cash->mpOpponentAvatar, cash->GetAvatar(1));
    EXPECT_EQ(cash->cameraMode, 1);
    EXPECT_EQ(cash->paused, 0);
    EXPECT_EQ(cash->GetHudLayout(), 1);
    EXPECT_EQ(DialogText(cash->GetNameLine(), "name"), "Hanna");
    EXPECT_EQ(DialogText(cash->GetNameLine(), "time"), " 1:23.456");
    EXPECT_EQ(DialogText(cash->GetGhostLine(), "name"), "Rival");
    // The opponent's time stays empty during the start; the finish fills it in.
    EXPECT_EQ(DialogText(cash->GetGhostLine(), "time"), "");
    EXPECT_EQ(beep->request, Fm3::Channel::RequestPlay);
    EXPECT_EQ(start->accelerateKey, AccelerateKey);

    // No countdown: nothing happens until the accelerate key goes down.
    Frame();
    EXPECT_EQ(CashTop(), "StateCashStarting");
    system.keysDown[AccelerateKey] = true;
    Frame();
    EXPECT_EQ(CashTop(), "StateCashRacing");
    EXPECT_TRUE(Has("own StartPhysics"));
    EXPECT_TRUE(Has("own input 2 1"));
    EXPECT_EQ(cash->GetFocusAvatar(), cash->own);
    EXPECT_EQ(cash->cameraMode, 1);
}

TEST_F(CashRaceStartTest, WithoutAnOpponentTheOwnSkierRacesAlone)
{
    // With no opponent's run, no second avatar and no ghost line are made. No top time was set
    // either, so the own line shows dashes.
    StartGame(600.0, nullptr);
    ASSERT_EQ(cash->GetAvatarCount(), 1);
    EXPECT_EQ(cash->mpOpponentAvatar, nullptr);
    EXPECT_EQ(cash->GetGhostLine(), nullptr);
    EXPECT_EQ(DialogText(cash->GetNameLine(), "time"), "-:--.---");
}

TEST_F(CashRaceStartTest, TheCountdownShowsAtMost240SecondsInWholeSecondsAndAlwaysAnInt32)
{
    // The deadline is cut to 240 s ahead, then to whole seconds: 1600 at time 1000 gives 1240,
    // while 1100.9 is nearer and gives 1100. The last two cases lie far outside the range of an
    // int32, where a plain conversion from double would be undefined, so the result is held at the
    // limits.
    struct Case
    {
        double deadline;
        double now;
        std::int32_t expected;
    } cases[] = {
        {1600.0, 1000.0, 1240},
        {1100.9, 1000.0, 1100},
        // No game confirmed yet.
        {-DBL_MAX, 1000.0, std::numeric_limits<std::int32_t>::min()},
        {1e300, 1e300, std::numeric_limits<std::int32_t>::max()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.deadline);
        EXPECT_EQ(CashRaceRules::ShownDeadline(c.deadline, c.now), c.expected);
    }

    StartGame(600.0, nullptr);
    EXPECT_EQ(cash->shownDeadline, 1240);
    Frame();
    EXPECT_EQ(DialogText(cash->mpOnlineTimeHud, "time"), " 4:00");
    // 1240 - 1100.5 leaves 139.5 s, shown as 139 whole seconds, or 2:19.
    EXPECT_EQ(OnlineTimeAfterFrame(1100.5), " 2:19");
}

TEST_F(CashRaceStartTest, TimeRunningOutAtTheStartSendsTheRunUnfinished)
{
    StartGame(30.0, nullptr);
    // The deadline is 1030, so -0.5 s is left. Cut toward zero that is 0, which is not yet below
    // zero, and the start goes on with dashes. At 1031.0 the rest is -1 and the time is up.
    EXPECT_EQ(OnlineTimeAfterFrame(1030.5), "-:--.---");
    EXPECT_EQ(CashTop(), "StateCashStarting");
    EXPECT_EQ(OnlineTimeAfterFrame(1031.0), "Timed out");
    EXPECT_EQ(CashTop(), "StateCashFinishedRace");
    EXPECT_EQ(cash->GetHudLayout(), 0);
    // The skier never pushed off, so the result carries no time and no faults.
    EXPECT_EQ(SentResult(), "0 0 0");

    // A start without a confirmed game times out at once, its deadline held
    // in range.
    cash->deadline = -DBL_MAX;
    EnterCash("StateCashStarting");
    EXPECT_EQ(cash->shownDeadline, std::numeric_limits<std::int32_t>::min());
    Frame();
    EXPECT_EQ(CashTop(), "StateCashFinishedRace");
}

TEST_F(CashRaceStartTest, TheTimeIsUpBelowZeroWhileRacingAndBelowOneWhilePaused)
{
    RaceRival(30.0);
    // Racing: 0 s left still counts.
    EXPECT_EQ(OnlineTimeAfterFrame(1030.5), "-:--.---");
    EXPECT_EQ(CashTop(), "StateCashRacing");
    CashKey(KeyEscape);
    ASSERT_EQ(CashTop(), "StateCashPaused");
    // Paused: 0 s left is up already, but only play ends the race.
    EXPECT_EQ(OnlineTimeAfterFrame(1030.5), "Timed out");
    // Ten seconds past the deadline the pause still holds; the first racing frame after "resume"
    // ends the race.
    EXPECT_EQ(OnlineTimeAfterFrame(1040.0), "Timed out");
    EXPECT_EQ(CashTop(), "StateCashPaused");
    ASSERT_TRUE(PressCash("resume"));
    ASSERT_EQ(CashTop(), "StateCashRacing");
    EXPECT_EQ(cash->paused, 0);
    EXPECT_EQ(OnlineTimeAfterFrame(1040.0), "Timed out");
    EXPECT_EQ(CashTop(), "StateCashFinishedRace");
    EXPECT_EQ(cash->paused, 1);
    EXPECT_EQ(SentResult(), "0 0 0");
}

TEST_F(CashRaceStartTest, ARunOutOfTheRaceWaitsUntilThePlayerGivesUpAndIsSentUnfinished)
{
    RaceRival();
    // A run that is out leaves the state at racing, but its statistics record is written at once,
    // with one start and no finish.
    StopOwnRun(RaceData::Out, 30500, {20500});
    EXPECT_EQ(CashTop(), "StateCashRacing");
    ASSERT_EQ(host.playStatistics.size(), 1u);
    const Fm3::OfflineStatRecord& record = host.playStatistics[0];
    EXPECT_EQ(record.trackId, CashMode::CashTrack);
    EXPECT_EQ(record.tournamentId, -1);
    EXPECT_EQ(record.weatherId, CashMode::CashWeather);
    EXPECT_EQ(record.mode, 0);
    EXPECT_EQ(record.time, 30500);
    EXPECT_EQ(record.meters, 1234);
    EXPECT_EQ(record.starts, 1);
    EXPECT_EQ(record.finishes, 0);
    EXPECT_EQ(record.laps, 1);

    // Frames go on until the player pauses and gives up.
    Frame();
    EXPECT_EQ(CashTop(), "StateCashRacing");
    CashKey(KeyEscape);
    ASSERT_EQ(CashTop(), "StateCashPaused");
    EXPECT_EQ(cash->paused, 1);
    // The GUI frame runs before the dialog is looked up, and again after giving up, when
    // OpenDialog must find none that is still open.
    GuiFrame();
    ASSERT_NE(OpenDialog("cash_paused"), nullptr);
    ASSERT_TRUE(PressCash("giveup"));
    EXPECT_EQ(CashTop(), "StateCashFinishedRace");
    EXPECT_EQ(cash->GetHudLayout(), 0);
    GuiFrame();
    EXPECT_EQ(OpenDialog("cash_paused"), nullptr);
    // Giving up after the run has stopped sends that run's own time and faults, marked as
    // unfinished, unlike the zeros sent when time runs out.
    EXPECT_EQ(SentResult(), "0 30500 2");
}

TEST_F(CashRaceStartTest, AFinishShowsBothTimesAndSendsTheRunFinished)
{
    RaceRival();
    auto* racing = dynamic_cast<StateCashRacing*>(cash->GetStack()->GetTop());
    ASSERT_NE(racing, nullptr);
    EXPECT_EQ(racing->mpOpponent, cash->mpOpponentAvatar);
    // The event carries just the checkpoint's index and the skier; the state takes the time from
    // the skier's running clock, so it has to be set before the delivery.
    cash->own->runTime = 21000;
    RaceCheckpointEvent checkpoint(0, cash->own);
    Deliver(checkpoint);
    EXPECT_EQ(racing->ownCheckpointTime, 21000);

    // Unlike a run that is out, a finished one leaves racing at once and sends its result without
    // a key or a frame.
    StopOwnRun(RaceData::Finished, 61234, {21000, 41000, 61234});
    ASSERT_EQ(host.playStatistics.size(), 1u);
    EXPECT_EQ(host.playStatistics[0].finishes, 1);
    EXPECT_EQ(CashTop(), "StateCashFinishedRace");
    EXPECT_EQ(cash->cameraMode, 0);
    EXPECT_EQ(cash->GetFocusAvatar(), cash->own);
    EXPECT_EQ(cash->GetHudLayout(), 4);
    EXPECT_EQ(DialogText(cash->GetNameLine(), "name"), "Hanna");
    EXPECT_EQ(DialogText(cash->GetNameLine(), "time"), " 1:01.234");
    EXPECT_EQ(DialogText(cash->GetGhostLine(), "name"), "Rival");
    // The opponent's final time is its last checkpoint, 65000 ms.
    EXPECT_EQ(DialogText(cash->GetGhostLine(), "time"), " 1:05.000");
    EXPECT_EQ(SentResult(), "1 61234 2");
    EXPECT_EQ(system.cursorVisible, 1);
}

TEST_F(CashRaceStartTest, ThePauseReturnsToWhereItCameFrom)
{
    StartGame(600.0, nullptr);
    CashKey(KeyEscape);
    ASSERT_EQ(CashTop(), "StateCashPaused");
    // The pause remembers which state it was entered from, and the second Escape uses this to go
    // back to the start rather than to racing.
    EXPECT_EQ(dynamic_cast<StateCashPaused*>(cash->GetStack()->GetTop())->fromRacing, 0);
    CashKey(KeyEscape);
    EXPECT_EQ(CashTop(), "StateCashStarting");

    system.keysDown[AccelerateKey] = true;
    Frame();
    ASSERT_EQ(CashTop(), "StateCashRacing");
    cash->own->runTime = 12345;
    CashKey(KeyEscape);
    ASSERT_EQ(CashTop(), "StateCashPaused");
    EXPECT_EQ(dynamic_cast<StateCashPaused*>(cash->GetStack()->GetTop())->fromRacing, 1);
    // The name line takes the running time, 12345 ms, during a paused frame.
    Frame();
    EXPECT_EQ(DialogText(cash->GetNameLine(), "time"), " 0:12.345");
    EXPECT_EQ(DialogText(cash->GetNameLine(), "name"), "Hanna");
    CashKey(KeyEscape);
    EXPECT_EQ(CashTop(), "StateCashRacing");
    EXPECT_EQ(cash->paused, 0);
    GuiFrame();
    EXPECT_EQ(OpenDialog("cash_paused"), nullptr);
}

TEST_F(CashRaceStartTest, ALostConnectionHandsOverAndTheRaceGoesOnWhereItStopped)
{
    struct Case
    {
        const char* state;
        bool closed;
    } cases[] = {
        {"StateCashStarting", false},
        {"StateCashRacing", true},
        {"StateCashPaused", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.state);
        // A new game is started in every pass on the same fixture, so what one case leaves behind
        // must not reach the next.
        RaceRival();
        if (std::string(c.state) == "StateCashStarting")
        {
            // RaceRival leaves the accelerate key down, and with it a frame of the start would go
            // straight on to racing.
            system.keysDown.clear();
            EnterCash("StateCashStarting");
        }
        if (std::string(c.state) == "StateCashPaused")
            CashKey(KeyEscape);
        ASSERT_EQ(CashTop(), c.state);
        GuiFrame();
        // State, dialog, skier and avatar count are kept from before the loss, to compare identity
        // and not just equal content afterwards.
        Fm3::ModeState* state = cash->GetStack()->GetTop();
        Fm3::GuiElement* dialog = state->GetDialog();
        Fm3::Avatar* own = cash->own;
        const int avatars = cash->GetAvatarCount();
        // RaceRival has itself logged the creation of a skier; without clearing, the check for
        // "CreateOwnSkier 0" below would find that entry.
        journal.clear();

        // The flag picks the event: true delivers a closed connection, false a bad one. Both must
        // lead to the same state.
        LoseConnection(c.closed);
        EXPECT_EQ(CashTop(), "StateCashBadConnection");
        // Back as the bad-connection state returns: nothing is made anew,
        // nothing closed.
        cash->GetStack()->ReplaceTopState(state);
        EXPECT_EQ(CashTop(), c.state);
        EXPECT_EQ(cash->own, own);
        EXPECT_EQ(cash->GetAvatarCount(), avatars);
        EXPECT_FALSE(Has("CreateOwnSkier 0"));
        EXPECT_EQ(state->GetDialog(), dialog);
        // The closed case leaves the flag set, so it is reset before the next pass starts its
        // game.
        connection->closed = false;
    }
}
