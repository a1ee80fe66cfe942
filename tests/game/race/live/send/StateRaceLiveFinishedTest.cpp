// The result of a finished live run: the pause on the finish, the bonus and
// advertising pages, the ranking lists online and the run against the ghost
// in training, and the ways on from there.

#include "LiveSendSupport.h"

#include "engine/gui/widget/GuiButton.h"

#include <limits>

using namespace LiveSendTesting;

namespace LiveFinishedTesting
{

// Brings a live mode into the result state, by way of the send state or straight from training,
// and reads back the page it shows. Page 0 is the finish itself, with no dialogs; the pages with
// dialogs count from 1.
class LiveFinishedTest : public LiveSendFixture
{
protected:
    // The key id the tests send to cut the pause short; its release (state 0) counts, not its
    // press (state 1).
    static constexpr int KeyEscape = 16;

    // The result after a sent run whose answer gave the bonus code and texts.
    void FinishOnline(const std::string& bonus, const std::vector<std::string>& texts)
    {
        // StartMode builds a new mode with its own registered states, so both state pointers are
        // fetched again below.
        StartMode(RaceLiveMode::Qualification);
        // Without a session the send state only waits; its answer is set
        // here.
        mode->SetState(&StateRaceLiveSendGame::ClassType());
        // Looked up in the registry by type name, which finds the state whether or not it is on
        // top of the stack. The rows and texts set on it can therefore still be read after the
        // mode has moved on to the result.
        send = mode->Registered<StateRaceLiveSendGame>();
        ASSERT_NE(send, nullptr);
        send->bonusCode = SendWide(bonus);
        send->texts.RemoveAll();
        for (const std::string& text : texts)
            send->texts.Append(SendWide(text));
        // The answer has to be in place before this change, as the tests read the page count right
        // after it.
        mode->SetState(&StateRaceLiveFinished::ClassType());
        finished = mode->Registered<StateRaceLiveFinished>();
        ASSERT_EQ(mode->GetTop(), finished);
    }

    void FinishTraining()
    {
        // The send state is not entered here and send is left as it was, so a training test must
        // not use it.
        StartMode(RaceLiveMode::Training);
        mode->SetState(&StateRaceLiveFinished::ClassType());
        finished = mode->Registered<StateRaceLiveFinished>();
        ASSERT_EQ(mode->GetTop(), finished);
    }

    // The page dialog (the first of the page) and its "message".
    Fm3::GuiDialog* PageDialog() const
    {
        // Relies on the page's own dialog standing at index 0; further dialogs, such as the banner
        // of the result page, follow it. Null on page 0, where there are none, and PageName then
        // gives an empty name.
        return finished->GetPageDialogs().GetQuantity() > 0
                   ? dynamic_cast<Fm3::GuiDialog*>(finished->GetPageDialogs()[0])
                   : nullptr;
    }
    std::string PageName() const
    {
        Fm3::GuiDialog* dialog = PageDialog();
        return dialog ? dialog->GetName().GetText() : "";
    }

    // A ranking row: first holds the rank, second the time in milliseconds (61000 shows as
    // 1:01.000) and value the percentage.
    static Fm3::GhostListEntry Row(int rank, const char* name, int time, float percent)
    {
        Fm3::GhostListEntry row;
        row.first = rank;
        row.name = SendWide(name);
        row.second = time;
        row.value = percent;
        return row;
    }

    // Both point into the registry of the current mode; they hold until EndMode and have to be set
    // anew for each case of a loop.
    StateRaceLiveSendGame* send = nullptr;
    StateRaceLiveFinished* finished = nullptr;
};

} // namespace LiveFinishedTesting

using namespace LiveFinishedTesting;

TEST_F(LiveFinishedTest, TheAdvertisingPagesComeBeforeTheResultList)
{
    struct Case
    {
        const char* title;
        std::string bonus;
        std::vector<std::string> texts;
        // Each page's dialog and its message ("" for the result list).
        std::vector<std::pair<std::string, std::string>> pages;
    };
    // The page count is one for a bonus code, one for each text and one for the result list: the
    // first case gives 1 + 2 + 1 = 4, the last gives 1.
    const Case cases[] = {
        {"bonus code and two texts",
         "XY12",
         {"text zero", "text one"},
         {{"ad_bonuscodebox", "bonus"},
          {"ad_messagebox", "text zero"},
          {"ad_messagebox", "text one"},
          {"race_result", ""}}},
        {"two texts without a bonus code",
         "",
         {"text zero", "text one"},
         {{"ad_messagebox", "text zero"}, {"ad_messagebox", "text one"}, {"race_result", ""}}},
        {"a bonus code without texts", "XY12", {}, {{"ad_bonuscodebox", "bonus"}, {"race_result", ""}}},
        {"neither", "", {}, {{"race_result", ""}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        FinishOnline(c.bonus, c.texts);
        EXPECT_EQ(finished->GetPageCount(), static_cast<int>(c.pages.size()));
        EXPECT_EQ(finished->GetPage(), 0);
        EXPECT_EQ(finished->GetPageDialogs().GetQuantity(), 0);

        // The finish stays in view for 5 s.
        finished->Update(5.0);
        EXPECT_EQ(finished->GetPage(), 0);
        // A total of exactly 5.0 s is still within the pause; the further 0.01 s takes it past the
        // limit and turns to page 1.
        finished->Update(0.01);
        for (std::size_t i = 0; i < c.pages.size(); ++i)
        {
            SCOPED_TRACE(i);
            // Entry i of the case is page i + 1, because the finish takes number 0.
            EXPECT_EQ(finished->GetPage(), static_cast<int>(i) + 1);
            EXPECT_EQ(PageName(), c.pages[i].first);
            EXPECT_EQ(mode->GetHudLayout(), 0);
            // "bonus" is a marker of the table, not the expected message: just the start of the
            // real text is compared. The result list's empty entry skips the check.
            if (c.pages[i].second == "bonus")
                EXPECT_EQ(Text(PageDialog(), "message").rfind("Well done! Your bonus code:", 0), 0u)
                    << Text(PageDialog(), "message");
            else if (!c.pages[i].second.empty())
            {
                EXPECT_EQ(Text(PageDialog(), "message"), c.pages[i].second);
            }
            // The two command names take turns to show that both lead on: next for pages 1 and 3,
            // okay for pages 2 and 4. On the last page the same command leaves the state.
            EXPECT_TRUE(Command(finished, i % 2 ? "okay" : "next"));
        }
        // Past the last page: the start menu, without a focus racer.
        EXPECT_EQ(mode->LastState(), "StateRaceLiveStartMenu");
        EXPECT_EQ(mode->GetFocusAvatar(), nullptr);
        // The journal runs on over the cases, but EndMode notes the parked state as the latest
        // entry, so the next case can't pass on this case's start menu.
        EndMode();
    }
}

TEST_F(LiveFinishedTest, TheResultPageOpensWithTheBannerAndTheFocusOnRestart)
{
    FinishOnline("", {});
    // On the finish, next turns to the first page at once, with no time having to pass.
    ASSERT_TRUE(Command(finished, "next"));
    ASSERT_EQ(finished->GetPageDialogs().GetQuantity(), 2);
    EXPECT_EQ(std::string(finished->GetPageDialogs()[1]->GetName().GetText()), "ad_startmenu_top");
    // OpenDialogs updates the GUI before it collects the names, and leaves out dialogs that are
    // closing.
    const std::vector<std::string> open = OpenDialogs();
    EXPECT_NE(std::find(open.begin(), open.end(), "race_result"), open.end());
    auto* restart = dynamic_cast<Fm3::GuiButton*>(
        PageDialog()->FindElement(Fm3::String("restart"), Fm3::GuiButton::ClassType()));
    ASSERT_NE(restart, nullptr);
    EXPECT_TRUE(restart->HasFocus());

    // Leaving closes the page's dialogs and the finish-line banner.
    mode->ShowFinishLineAd(false);
    ASSERT_NE(mode->GetFinishLineAd(), nullptr);
    EXPECT_TRUE(Command(finished, "replay"));
    EXPECT_EQ(mode->LastState(), "StateRaceLiveReplay");
    EXPECT_EQ(mode->GetFinishLineAd(), nullptr);
    EXPECT_EQ(finished->GetPageDialogs().GetQuantity(), 0);
    const std::vector<std::string> left = OpenDialogs();
    for (const char* name : {"race_result", "ad_startmenu_top", "ad_finish_line"})
        EXPECT_EQ(std::find(left.begin(), left.end(), name), left.end()) << name;
}

TEST_F(LiveFinishedTest, EscapeSkipsThePauseOnTheFinishAndNothingLater)
{
    FinishOnline("", {"text zero"});
    Fm3::KeyEvent pressed = Key(LiveFinishedTest::KeyEscape, 1);
    finished->OnEvent(&pressed);
    EXPECT_EQ(finished->GetPage(), 0) << "a pressed key";
    Fm3::KeyEvent released = Key(LiveFinishedTest::KeyEscape, 0);
    finished->OnEvent(&released);
    EXPECT_EQ(finished->GetPage(), 1);
    // The same release that ended the pause has no effect on a page with dialogs, or a second
    // keystroke would skip an advertising page.
    finished->OnEvent(&released);
    EXPECT_EQ(finished->GetPage(), 1);
    // Twice the length of the pause, so a timer still running on page 1 would show.
    finished->Update(10.0);
    EXPECT_EQ(finished->GetPage(), 1) << "the pause counts on the finish only";
}

TEST_F(LiveFinishedTest, TheRankingShowsTheChosenListAndSwitchesWithoutAnimation)
{
    FinishOnline("", {});
    // The rows are added after the result state was entered but before its page opens, so they
    // have to be read when the page is built.
    send->nationalRows.Append(Row(3, "Ann", 61000, 98.5f));
    send->nationalRows.Append(Row(12, "Bob", 70000, 87.6f));
    send->internationalRows.Append(Row(1, "Zoe", 59000, 100.0f));
    // 0 chooses the national list, 1 the international one.
    ProfileConfig::SetRanking(active, 0);
    ASSERT_TRUE(Command(finished, "next"));
    gui->Update(0.0);
    Fm3::GuiDialog* list = PageDialog();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->HasAnimator()) << "flipped in as the page changes";
    struct Cell
    {
        const char* id;
        const char* text;
    };
    // 87.6 is cut to 87%, not rounded to 88%, while the 98.5 of rank 3 leaves its cell empty. Row
    // 2 has no entry, and its cells have to be blank rather than keep the layout's text.
    for (const Cell& cell :
         {Cell{"rank0", "3."}, Cell{"name0", "Ann"}, Cell{"time0", " 1:01.000"}, Cell{"percent0", ""},
          Cell{"rank1", "12."}, Cell{"name1", "Bob"}, Cell{"time1", " 1:10.000"}, Cell{"percent1", "87%"},
          Cell{"rank2", ""}, Cell{"name2", ""}, Cell{"percent2", ""}})
        EXPECT_EQ(Text(list, cell.id), cell.text) << cell.id;
    // The search is limited to the button type, which is what makes the static_cast right for an
    // element it finds.
    auto button = [](Fm3::GuiDialog* dialog, const char* id) {
        return static_cast<Fm3::GuiButton*>(
            dialog->FindElement(Fm3::String(id), Fm3::GuiButton::ClassType()));
    };
    EXPECT_TRUE(button(list, "national")->IsDown());
    EXPECT_FALSE(button(list, "international")->IsDown());

    // The command stores the choice in the profile and draws page 1 again; it does not turn the
    // page.
    EXPECT_TRUE(Command(finished, "international"));
    EXPECT_EQ(ProfileConfig::GetRanking(active), 1);
    EXPECT_EQ(finished->GetPage(), 1);
    gui->Update(0.0);
    // Drawing again makes a new page dialog, so it is fetched afresh instead of reading the
    // earlier pointer.
    Fm3::GuiDialog* redrawn = PageDialog();
    ASSERT_NE(redrawn, nullptr);
    EXPECT_FALSE(redrawn->HasAnimator()) << "the same page drawn again";
    EXPECT_EQ(Text(redrawn, "name0"), "Zoe");
    EXPECT_EQ(Text(redrawn, "percent0"), "");
    EXPECT_EQ(Text(redrawn, "name1"), "");
    EXPECT_TRUE(button(redrawn, "international")->IsDown());
    const std::vector<std::string> open = OpenDialogs();
    // The first list must be gone or closing by now, otherwise two would lie on top of each other.
    EXPECT_EQ(std::count(open.begin(), open.end(), "race_result"), 1);

    EXPECT_TRUE(Command(finished, "national"));
    EXPECT_EQ(ProfileConfig::GetRanking(active), 0);
    EXPECT_EQ(Text(PageDialog(), "name0"), "Ann");
}

TEST_F(LiveFinishedTest, ARankingChosenEarlierIsShownFirst)
{
    // Chosen before the mode exists: the choice belongs to the profile and outlasts a single race.
    ProfileConfig::SetRanking(active, 1);
    FinishOnline("", {});
    send->internationalRows.Append(Row(1, "Zoe", 59000, 100.0f));
    ASSERT_TRUE(Command(finished, "next"));
    EXPECT_EQ(Text(PageDialog(), "name0"), "Zoe");
}

TEST_F(LiveFinishedTest, TrainingShowsNoAdvertisingAndThenTheRunAgainstTheGhost)
{
    FinishTraining();
    EXPECT_EQ(finished->GetPageCount(), 1);
    finished->Update(4.99);
    EXPECT_EQ(finished->GetPage(), 0);
    // The pause adds up over the updates: 4.99 + 0.02 = 5.01 s, just past the limit of 5 s.
    finished->Update(0.02);
    EXPECT_EQ(finished->GetPage(), 1);
    EXPECT_EQ(PageName(), "race_result_train");
}

// The rows of the run against the ghost: the better racer first, the own
// row with its gap to the ghost by the HUD's rule ("-" on green ahead, "+"
// on red behind); a ghost that never reached the finish (a run left in the
// pause menu and raced against after Restart) is no row at all.
TEST_F(LiveFinishedTest, TheTrainingRowsPutTheBetterRacerFirstAndTheOwnRowCarriesTheGap)
{
    struct Case
    {
        const char* title;
        bool ghost;
        // The ghost's recorded checkpoint times.
        std::vector<int> ghostTimes;
        // Equal times put the ghost first, so the own skier has to be strictly faster to lead.
        bool ownFirst;
        // The own row's gap and the colour of its piece ("" without one).
        const char* gap;
        const char* gapColour;
    };
    // The own run finished in 1:01.234.
    const Case cases[] = {
        {"the own skier faster", true, {10000, 30000, 62000}, true, "- 0.766", "green"},
        {"the ghost faster", true, {10000, 30000, 60000}, false, "+ 1.234", "red"},
        {"equal times: the ghost", true, {10000, 30000, 61234}, false, "  0.000", "ghost"},
        {"the ghost without the last checkpoint", true, {10000, 30000}, true, "", ""},
        {"the ghost stopped before the first checkpoint", true, {}, true, "", ""},
        {"no ghost", false, {}, true, "", ""},
    };
    // Asked from the GUI by name, so the test holds no colour values of its own.
    const Fm3::ColorRGBA player = gui->ParseColor(Fm3::String("player"));
    const Fm3::ColorRGBA ghostColour = gui->ParseColor(Fm3::String("ghost"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // FinishTraining won't do here, as the ghost has to be among the racers before the result
        // state is entered.
        StartMode(RaceLiveMode::Training);
        if (c.ghost)
        {
            FakeRacer* ghost = mode->AddRacer("ghost");
            // An empty list has no last element to read, hence the 0 for a ghost that passed no
            // checkpoint.
            ghost->SetRecorded(c.ghostTimes.empty() ? 0 : c.ghostTimes.back());
            ghost->GetRecordedRecord()->mpPlayerData = new PlayerData;
            ghost->GetRecordedRecord()->mpPlayerData->mName = u"Rival";
            // Both records share one PlayerData, so the name set above is found through either of
            // them.
            ghost->GetRecord()->mpPlayerData = ghost->GetRecordedRecord()->mpPlayerData;
            for (int t : c.ghostTimes)
                ghost->GetRecordedRecord()->mCheckpointTimes.Append(t);
        }
        mode->SetState(&StateRaceLiveFinished::ClassType());
        finished = mode->Registered<StateRaceLiveFinished>();
        Fm3::KeyEvent released = Key(LiveFinishedTest::KeyEscape, 0);
        finished->OnEvent(&released);
        Fm3::GuiDialog* result = PageDialog();
        ASSERT_NE(result, nullptr);
        ASSERT_EQ(PageName(), "race_result_train");

        // The track has three checkpoints and the last is the finish, so three recorded times mean
        // a ghost that arrived.
        const bool listed = c.ghostTimes.size() == 3;
        const int ownRow = c.ownFirst ? 0 : 1;
        const std::string own = std::to_string(ownRow);
        const std::string other = std::to_string(1 - ownRow);
        // The rank belongs to the row, not to the racer: at equal times the own skier stands in
        // row 1 with rank 2.
        EXPECT_EQ(Text(result, "rank0"), "1");
        EXPECT_EQ(Text(result, "name" + own), "Skier");
        EXPECT_EQ(Text(result, "time" + own), " 1:01.234");
        EXPECT_EQ(Text(result, "rank1"), listed ? "2" : "");
        EXPECT_EQ(Text(result, "name" + other), listed ? "Rival" : "");
        EXPECT_EQ(Text(result, "time" + other),
                  listed ? SystemDoubles::Narrow(mode->FormatTime(c.ghostTimes[2], 3)) : "");
        // The gap is the own time less the ghost's: 61234 - 62000 = -766 gives "- 0.766" and 61234
        // - 60000 = 1234 gives "+ 1.234". Zero carries no sign.
        EXPECT_EQ(Text(result, "gap" + own), c.gap);
        EXPECT_EQ(Text(result, "gap" + other), "");
        auto* ownGap = result->FindElement(Fm3::String(("gapbar" + own).c_str()), Fm3::GuiImage::ClassType());
        auto* otherGap =
            result->FindElement(Fm3::String(("gapbar" + other).c_str()), Fm3::GuiImage::ClassType());
        ASSERT_NE(ownGap, nullptr);
        ASSERT_NE(otherGap, nullptr);
        EXPECT_EQ(ownGap->IsVisible(), *c.gap != 0);
        EXPECT_FALSE(otherGap->IsVisible());
        if (*c.gap)
        {
            const Fm3::ColorRGBA expected = gui->ParseColor(Fm3::String(c.gapColour));
            EXPECT_FLOAT_EQ(Tint(result, "gapbar" + own).r, expected.r);
            EXPECT_FLOAT_EQ(Tint(result, "gapbar" + own).g, expected.g);
        }
        // Each row's bar has five pieces in the colour of its racer. The second row is tinted with
        // the ghost's colour even when no ghost is listed.
        for (int k = 0; k < 5; ++k)
        {
            const std::string digit = std::to_string(k);
            EXPECT_FLOAT_EQ(Tint(result, "first" + digit).b, c.ownFirst ? player.b : ghostColour.b);
            EXPECT_FLOAT_EQ(Tint(result, "second" + digit).b, c.ownFirst ? ghostColour.b : player.b);
        }
        EndMode();
    }
}

// OwnSkierFirst is static and works on plain numbers, so this needs neither fixture nor running
// mode.
TEST(LiveFinishedOrder, FewerMissedGatesComeFirstThenTheTime)
{
    struct Case
    {
        int ownMissed, ownTime, ghostMissed, ghostTime;
        bool ownFirst;
    };
    // Missed gates outweigh the time: with 0 against 1 missed, 70000 beats 60000. A full tie goes
    // to the ghost. In the last case the ghost's time of 0 counts as no time at all, not as the
    // faster one.
    const Case cases[] = {
        {0, 70000, 1, 60000, true},  {2, 60000, 1, 70000, false}, {1, 60000, 1, 70000, true},
        {1, 70000, 1, 60000, false}, {0, 60000, 0, 60000, false}, {0, 70000, 0, 0, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(StateRaceLiveFinished::OwnSkierFirst(c.ownMissed, c.ownTime, c.ghostMissed, c.ghostTime),
                  c.ownFirst)
            << c.ownMissed << " " << c.ownTime << " " << c.ghostMissed << " " << c.ghostTime;
}

TEST_F(LiveFinishedTest, RestartTakesThePendingGhostOverAndAsksANewGameWhenTheWindowIsShort)
{
    struct Case
    {
        const char* title;
        bool pending;
        double secondsLeft;
        const char* next;
    };
    // The window's limit lies between 659 and 661 s. Whether a ghost is pending must not change
    // the next state, so both sides of the limit are run with and without one.
    const Case cases[] = {
        {"pending ghost, 661 s left", true, 661.0, "StateRaceLiveStarting"},
        {"pending ghost, 659 s left", true, 659.0, "StateRaceLiveNewGame"},
        {"no pending ghost, 661 s left", false, 661.0, "StateRaceLiveStarting"},
        {"no pending ghost, 659 s left", false, 659.0, "StateRaceLiveNewGame"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        FinishOnline("", {});
        mode->SetOnlineDeadline(c.secondsLeft, 77);
        // With the own skier this makes two racers, the count expected below when nothing is taken
        // over.
        mode->AddRacer("old ghost");
        Fm3::Pointer<RaceData> queued = OtherRun("Queued", RaceLiveMode::Qualification, 65000);
        // One ghost is queued beforehand, so a count of 1 after the restart shows that the pending
        // ghost replaced the queue instead of joining it.
        mode->AddGhost(queued, false);
        Fm3::Pointer<RaceData> pending = OtherRun("Rival", RaceLiveMode::Qualification, 59000);
        Fm3::Array<Fm3::GhostListEntry> rows;
        rows.Append(Fm3::GhostListEntry{1, u"Rival", 59000, 100.0f, 1});
        rows.Append(Fm3::GhostListEntry{2, u"Skier", 61234, 96.0f, 1});
        if (c.pending)
        {
            // The pending run and its rows belong together: the takeover has to move both and
            // leave both empty.
            mode->SetPendingGhost(pending);
            mode->pendingGhostRows = rows;
        }
        // Sent while still on the finish: restart does not need the result page to be open.
        EXPECT_TRUE(Command(finished, "restart"));
        EXPECT_EQ(mode->LastState(), c.next);
        if (c.pending)
        {
            // Taking over moves the run itself, not a copy, and clears the racers of the old run.
            // The own skier goes with them, so the mode must not keep its pointer.
            ASSERT_EQ(mode->GetGhostCount(), 1);
            EXPECT_EQ(mode->GetGhost(0).Get(), pending.Get());
            ASSERT_EQ(mode->ghostRows.GetQuantity(), 2);
            EXPECT_TRUE(mode->ghostRows[0].name == u"Rival");
            EXPECT_EQ(mode->GetPendingGhost(), nullptr);
            EXPECT_EQ(mode->pendingGhostRows.GetQuantity(), 0);
            EXPECT_EQ(mode->GetAvatarCount(), 0);
            EXPECT_EQ(mode->GetOwnSkier(), nullptr);
        }
        else
        {
            ASSERT_EQ(mode->GetGhostCount(), 1);
            EXPECT_EQ(mode->GetGhost(0).Get(), queued.Get()) << "the queue as it was";
            EXPECT_EQ(mode->GetAvatarCount(), 2);
        }
        EndMode();
    }
}

TEST_F(LiveFinishedTest, GameTakesThePendingGhostOverAndReplayKeepsIt)
{
    FinishOnline("", {});
    Fm3::Pointer<RaceData> pending = OtherRun("Rival", RaceLiveMode::Qualification, 59000);
    mode->SetPendingGhost(pending);
    // A replay comes back to the result, so the pending ghost has to wait until the player really
    // goes on.
    EXPECT_TRUE(Command(finished, "replay"));
    EXPECT_EQ(mode->LastState(), "StateRaceLiveReplay");
    EXPECT_EQ(mode->GetPendingGhost(), pending.Get());

    // Entered again as after a replay; the ghost still pending is then taken over by the way to
    // the start menu.
    mode->SetState(&StateRaceLiveFinished::ClassType());
    EXPECT_TRUE(Command(finished, "game"));
    EXPECT_EQ(mode->LastState(), "StateRaceLiveStartMenu");
    EXPECT_EQ(mode->GetPendingGhost(), nullptr);
    ASSERT_EQ(mode->GetGhostCount(), 1);
    EXPECT_EQ(mode->GetGhost(0).Get(), pending.Get());
}

TEST_F(LiveFinishedTest, ATrainingRestartRebuildsTheRowsFromTheKeptRunsWhateverTheirStatus)
{
    Profile* rival = profiles.Find(Fm3::String("rival"));
    ASSERT_NE(rival, nullptr);
    // With the own ghost off and the rival named, the rival's kept run is the one to race against.
    ProfileConfig::SetShowOwnGhost(active, 0);
    ProfileConfig::SetGhostProfileName(active, Fm3::String("rival"));
    Fm3::Pointer<RaceData> out = OtherRun("rival", RaceLiveMode::Training, 45000);
    // Set before encoding, as the profile keeps the run as text and a later change to the record
    // would not reach it.
    out->mStatus = RaceData::Out;
    Fm3::String text;
    ASSERT_TRUE(RaceDataText::Encode(text, out));
    // Stored under the same track and weather the mode is started with, which is where the restart
    // has to find it.
    ASSERT_TRUE(ProfileConfig::SetTrainingRace(rival, Track, Weather, text));

    FinishTraining();
    EXPECT_TRUE(Command(finished, "restart"));
    EXPECT_EQ(mode->LastState(), "StateRaceLiveStarting");
    // The rival's row comes first although the own row's 0 is the smaller number: 0 stands for a
    // missing run here, not for a time.
    ASSERT_EQ(mode->ghostRows.GetQuantity(), 2);
    EXPECT_EQ(SystemDoubles::Narrow(mode->ghostRows[0].name), "rival")
        << "the profile name without a nickname";
    EXPECT_EQ(mode->ghostRows[0].second, 45000) << "a run that ended early counts";
    EXPECT_EQ(SystemDoubles::Narrow(mode->ghostRows[1].name), "Skier");
    EXPECT_EQ(mode->ghostRows[1].second, 0) << "no kept run";
}

TEST_F(LiveFinishedTest, OtherCommandsGoToTheMode)
{
    FinishOnline("", {});
    // False tells the caller that the state did not handle the command, and the result has to stay
    // on top.
    EXPECT_FALSE(Command(finished, "cancel"));
    EXPECT_EQ(mode->GetTop(), finished);
}
