/*
 * Tests the two states that ask the server before a race, one for qualifying and one for
 * tournaments. The loopback server's answer turns the waiting box into a message box. Several
 * tests then hand the active state an answer of their own through OnEvent, to reach refusals,
 * failed transfers and odd rows. They await the server's answer first, so that their own is the
 * later one. Results are read from the dialog shown, the profile's registered flag, the next state
 * and the race requests collected in menuParts.
 */
#include "game/app/menu/MenuTestSupport.h"

#include "engine/gui/widget/GuiText.h"
#include "engine/network/server/NetworkRequest.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/app/menu/StateMenuStartQualifying.h"
#include "game/app/menu/StateMenuStartTournament.h"

using namespace MenuTesting;

namespace MenuRaceStartTestParts
{

using Fm3::GameServer;

// The qualifying and tournament starts against the loopback game server.
class MenuRaceStart : public MenuServerFixture
{
protected:
    void SetUp() override
    {
        StartWithServer();
        ActivateMenu();
    }

    // The text the active state's dialog shows in its element "message".
    std::u16string Message()
    {
        // The dynamic cast passes a null through, so a missing element or one of another type
        // gives the marker text, and the comparison fails with a readable value instead of a
        // crash.
        auto* text = dynamic_cast<Fm3::GuiText*>(StateElement("message"));
        return text ? text->GetText() : u"(no message)";
    }
    // The command names of the server's last batch.
    std::vector<std::string> LastBatch()
    {
        std::vector<std::string> names;
        // One copy serves both the check for empty and back(), so the two look at the same list
        // even if the server takes another batch meanwhile. With no batch the result is an empty
        // list.
        const std::vector<GameServer::Batch> batches = server.GetBatches();
        if (!batches.empty())
        {
            for (const GameServer::Command& command : batches.back())
                names.push_back(command.name);
        }
        return names;
    }
    // A reply to the active state as the session hands it over: the
    // authorisation error, the request's status and the first command's
    // answer columns.
    void Reply(int authError, int status, const std::vector<std::u16string>& columns = {})
    {
        // Request and event are locals of this call, so the state has to take what it needs from
        // them before Reply returns.
        Fm3::NetworkRequest request;
        Fm3::NetworkCommand& command = request.NewCommand(Fm3::String("starttournamentmode"));
        for (const std::u16string& column : columns)
            command.AddColumn(column);
        request.SetStatus(status);
        // Accepted answers carry this text as well, so only the result, the status and the columns
        // tell the cases apart.
        Fm3::SessionEvent event(nullptr, menu, ActiveState(), u"refused");
        // The tests pass 0 for a login that went through and 5 for a refused one.
        event.result = authError;
        event.mpRequest = &request;
        ActiveState()->OnEvent(&event);
        GuiFrame();
    }
};

// Builds a tournament for the server to list. The name is made from the id, "cup9" for 9, while
// the title is what the message box is expected to show.
GameServer::Tournament Tournament(int id, bool open, int track, int weather, const char* title)
{
    GameServer::Tournament t;
    t.id = id;
    t.name = "cup" + std::to_string(id);
    t.title = title;
    t.open = open;
    t.track = track;
    t.weather = weather;
    return t;
}

} // namespace MenuRaceStartTestParts

using namespace MenuRaceStartTestParts;

TEST_F(MenuRaceStart, QualifyingShowsTheServersTwoMessagesJoinedAndOkayGoesOnToTheTrackSelection)
{
    server.SetQualifyingMessages("Qualifying is open.", "Good luck!");
    // Cleared, so that the 1 expected below shows that the answer has set it.
    ProfileConfig::SetRegistered(ActiveProfile(), 0);
    ShowState(StateMenuStartQualifying::ClassType());
    // The waiting box is the state's page, not modal.
    EXPECT_EQ(Count("gui alias networkbox_message message_start"), 1);
    EXPECT_EQ(Count("gui dialog networkbox modal 0 tag '' link 4"), 1);

    ASSERT_TRUE(AwaitDialog("ad_messagebox")) << start.Log();
    // The login travels in the same batch as the start command, ahead of it.
    EXPECT_EQ(LastBatch(), (std::vector<std::string>{"authorize", "startqualifyingmode"}));
    EXPECT_EQ(Count("gui close networkbox -1"), 1);
    EXPECT_EQ(Count("gui dialog ad_messagebox modal 1 tag '' link 4"), 1);
    EXPECT_EQ(Message(), u"Qualifying is open.<br/>Good luck!");
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 1);

    ASSERT_TRUE(Command("okay"));
    EXPECT_EQ(ActiveStateName(), "StateMenuTrackSelection");
    EXPECT_EQ(Count("gui close ad_messagebox -1"), 1);
}

TEST_F(MenuRaceStart, QualifyingAfterARefusedLoginCancelsToTheLoginElseToThePlayMenu)
{
    struct Case
    {
        const char* title;
        bool refused;
        const char* box;
        const char* next;
    };
    const Case cases[] = {
        {"a wrong password", true, "networkbox", "StateMenuLogin"},
        {"an answer", false, "ad_messagebox", "StateMenuPlay"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        ShowState(StateMenuStartQualifying::ClassType());
        // The server's good answer is let through first. It registers the profile, so a refusal
        // after it has to exchange the box and also set the flag back to 0.
        ASSERT_TRUE(AwaitDialog("ad_messagebox"));
        // Then the test's answer.
        Reply(c.refused ? 5 : 0, Fm3::NetworkRequest::StatusOk, {u"Open", u"Go"});
        ASSERT_NE(StateDialog(), nullptr);
        EXPECT_EQ(std::string(StateDialog()->GetName().GetText()), c.box);
        EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), c.refused ? 0 : 1);
        // True beforehand, so the way out shows in it: going to the login keeps it, going to the
        // play menu clears it.
        menu->optionsFlag = true;
        ASSERT_TRUE(Command("cancel"));
        EXPECT_EQ(ActiveStateName(), c.next);
        EXPECT_EQ(menu->optionsFlag, c.refused);
    }
}

// The server's tournaments and what the start offers.
struct TournamentCase
{
    const char* title;
    std::vector<GameServer::Tournament> tournaments;
    const char* box;
    const char16_t* message;
    // The race "okay" starts: track, weather, tournament; none when -1.
    int track, weather, tournament;
};

class MenuTournamentStart : public MenuRaceStart, public ::testing::WithParamInterface<TournamentCase>
{
};

TEST_P(MenuTournamentStart, OnlyAnOpenTournamentOffersItsRace)
{
    const TournamentCase& c = GetParam();
    server.SetTournamentMessage("Tournaments");
    // The order of adding matters, as the expected message and race depend on which tournament
    // comes first.
    for (const GameServer::Tournament& t : c.tournaments)
        server.AddTournament(t);
    ShowState(StateMenuStartTournament::ClassType());
    EXPECT_EQ(Count("gui dialog networkbox modal 0 tag '' link 4"), 1);
    ASSERT_TRUE(AwaitDialog(c.box)) << start.Log();
    EXPECT_EQ(LastBatch(), (std::vector<std::string>{"authorize", "starttournamentmode"}));
    // One title is shown even with several tournaments: the first open one, or the first of the
    // list when none is open. Of 3 closed, 9 open and 11 open it is that of 9, "The Cup".
    EXPECT_EQ(Message(), c.message);
    EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), 1);

    // True beforehand, since the way back to the play menu must clear it.
    menu->optionsFlag = true;
    if (c.track < 0)
    {
        // The box offers no "okay"; given by a box of another layout, it acts
        // as "cancel" without an open tournament: no race.
        Fm3::GuiDialog* other = gui->CreateDialog(Fm3::String("ad_messagebox"), true, Fm3::String(), 0);
        GuiFrame();
        ASSERT_TRUE(Press(other, "okay"));
        GuiFrame();
        EXPECT_TRUE(menuParts->requests.empty());
        EXPECT_EQ(ActiveStateName(), "StateMenuPlay");
        EXPECT_FALSE(menu->optionsFlag);
        return;
    }
    ASSERT_TRUE(Command("okay"));
    // Fatal, because the next line indexes the list; it also catches a race requested twice.
    ASSERT_EQ(menuParts->requests.size(), 1u);
    const RaceModeRequest& race = menuParts->requests[0];
    EXPECT_EQ(race.kind, RaceModeRequest::Live);
    EXPECT_EQ(race.raceType, 2);
    EXPECT_FALSE(race.video);
    EXPECT_EQ(race.track, c.track);
    EXPECT_EQ(race.weather, c.weather);
    EXPECT_EQ(race.tournament, c.tournament);
    // The request must also have put the game into its race mode, not just have been recorded.
    EXPECT_EQ(start.game->GetMode(), start.game->GetRaceMode());
}

// A track of -1 selects the branch without a race, where the weather and tournament numbers are
// not read. The last case expects 18, 2 and 9, those of the first open tournament, not the 7, 3
// and 11 of the one after it. The tests are named by index, since the titles contain spaces, which
// gtest does not accept in names.
INSTANTIATE_TEST_SUITE_P(
    Answers, MenuTournamentStart,
    ::testing::Values(
        TournamentCase{"none", {}, "ad_networkbox", u"Tournaments", -1, 0, 0},
        TournamentCase{"only closed ones",
                       {Tournament(3, false, 7, 4, "Old Cup"), Tournament(4, false, 18, 2, "Older Cup")},
                       "ad_networkbox",
                       u"Tournaments Old Cup",
                       -1,
                       0,
                       0},
        TournamentCase{"an open one after a closed one",
                       {Tournament(3, false, 7, 4, "Old Cup"), Tournament(9, true, 18, 2, "The Cup"),
                        Tournament(11, true, 7, 3, "Next Cup")},
                       "ad_messagebox",
                       u"Tournaments The Cup",
                       18,
                       2,
                       9}),
    [](const ::testing::TestParamInfo<TournamentCase>& info) { return std::to_string(info.index); });

TEST_F(MenuRaceStart, ATournamentAnswerIsReadRowByRowAndOkayStartsOnlyTheOpenOneOfTheLastAnswer)
{
    // Rows of seven columns after the message and their number; open means
    // 1 then 0 in the second and third columns.
    struct Case
    {
        const char* title;
        int authError;
        int status;
        bool answered; // the request holds its command
        std::vector<std::u16string> columns;
        const char* box;
        int registered;
        // Decides which half of the checks after "okay" applies: one race request, or none and the
        // play menu.
        bool raceOnOkay;
    };
    // In the open row a, 1, 0, A, 7, 3, 5 the 1 and 0 make it open, A is the title, 7 the track, 3
    // the weather and 5 the tournament. The pairs 1, 1 and 0, 0 must both count as closed, so
    // neither column decides alone. The incomplete row has six of its seven columns and must not
    // be offered although it begins like an open one.
    const Case cases[] = {
        {"first int 1, second 1",
         0,
         0,
         true,
         {u"msg", u"1", u"a", u"1", u"1", u"A", u"7", u"3", u"5"},
         "ad_networkbox",
         1,
         false},
        {"first int 0, second 0",
         0,
         0,
         true,
         {u"msg", u"1", u"a", u"0", u"0", u"A", u"7", u"3", u"5"},
         "ad_networkbox",
         1,
         false},
        {"an incomplete row",
         0,
         0,
         true,
         {u"msg", u"1", u"a", u"1", u"0", u"A", u"7", u"3"},
         "ad_networkbox",
         1,
         false},
        {"no command in the request", 0, 0, false, {}, "networkbox", 0, false},
        {"given up", 0, Fm3::NetworkRequest::StatusGivenUp, true, {}, "networkbox_retry", 0, false},
        {"refused",
         5,
         0,
         true,
         {u"msg", u"1", u"a", u"1", u"0", u"A", u"7", u"3", u"5"},
         "networkbox",
         0,
         false},
        {"open",
         0,
         0,
         true,
         {u"msg", u"1", u"a", u"1", u"0", u"A", u"7", u"3", u"5"},
         "ad_messagebox",
         1,
         true},
    };
    // The server's own answer (an open tournament) comes first each time,
    // then the case's.
    server.AddTournament(Tournament(2, true, 1, 4, "Real Cup"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        ShowState(StateMenuStartTournament::ClassType());
        // By now the state has read the server's open tournament with track 1 and weather 4. If a
        // later answer without an open one did not discard it, "okay" would still start that race.
        ASSERT_TRUE(AwaitDialog("ad_messagebox"));
        // Built here and not through Reply, which adds a command each time, while one case needs a
        // request without any.
        Fm3::NetworkRequest request;
        if (c.answered)
        {
            Fm3::NetworkCommand& command = request.NewCommand(Fm3::String("starttournamentmode"));
            for (const std::u16string& column : c.columns)
                command.AddColumn(column);
        }
        request.SetStatus(c.status);
        Fm3::SessionEvent event(nullptr, menu, ActiveState(), u"refused");
        event.result = c.authError;
        event.mpRequest = &request;
        ActiveState()->OnEvent(&event);
        GuiFrame();

        ASSERT_NE(StateDialog(), nullptr);
        EXPECT_EQ(std::string(StateDialog()->GetName().GetText()), c.box);
        // An answer that came through counts as registered even when it offers no race. A refusal,
        // a transfer given up or a request without its command must undo the 1 that the server's
        // own answer set.
        EXPECT_EQ(ProfileConfig::GetRegistered(ActiveProfile()), c.registered);
        if (c.raceOnOkay)
        {
            EXPECT_EQ(Message(), u"msg A");
        }
        // "okay" as a box of another layout may offer it.
        Fm3::GuiDialog* other = gui->CreateDialog(Fm3::String("ad_messagebox"), true, Fm3::String(), 0);
        GuiFrame();
        ASSERT_TRUE(Press(other, "okay"));
        GuiFrame();
        // The open case has to stay last in the table: nothing here removes the request it leaves,
        // and the other cases need an empty list.
        if (c.raceOnOkay)
        {
            ASSERT_EQ(menuParts->requests.size(), 1u);
            EXPECT_EQ(menuParts->requests[0].track, 7);
            EXPECT_EQ(menuParts->requests[0].weather, 3);
            EXPECT_EQ(menuParts->requests[0].tournament, 5);
            continue;
        }
        EXPECT_TRUE(menuParts->requests.empty());
        EXPECT_EQ(ActiveStateName(), "StateMenuPlay");
        // The test opened this box itself, so it also closes it; the next round waits for a dialog
        // of the same name and could otherwise find this one.
        gui->CloseDialog(other, 0);
    }
}

TEST_F(MenuRaceStart, RetryOfEitherStartClosesTheBoxAndAsksTheServerAgain)
{
    struct Case
    {
        const char* title;
        const Fm3::Rtti* state;
        const char* command;
        // What the server's second answer shows.
        const char16_t* message;
    };
    // The tournament row has to come last, as the "okay" after the loop acts on the state that the
    // loop leaves active.
    const Case cases[] = {
        {"qualifying", &StateMenuStartQualifying::ClassType(), "startqualifyingmode",
         u"Qualifying is open.<br/>Good luck!"},
        {"tournament", &StateMenuStartTournament::ClassType(), "starttournamentmode", u"Tournaments The Cup"},
    };
    server.SetQualifyingMessages("Qualifying is open.", "Good luck!");
    server.SetTournamentMessage("Tournaments");
    server.AddTournament(Tournament(9, true, 18, 2, "The Cup"));
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        ShowState(*c.state);
        ASSERT_TRUE(AwaitDialog("ad_messagebox"));
        // Counted before the retry, so that the wait below is for exactly one more batch.
        const std::size_t asked = server.GetBatches().size();
        // No columns are given: the command is there without an answer, and the status alone opens
        // the retry box.
        Reply(0, Fm3::NetworkRequest::StatusGivenUp);
        ASSERT_NE(StateDialog(), nullptr);
        ASSERT_EQ(std::string(StateDialog()->GetName().GetText()), "networkbox_retry");

        // The waiting box was already opened once on entry, so without this the count of 1 below
        // would not be the retry's alone.
        ClearJournal();
        ASSERT_TRUE(Command("retry"));
        EXPECT_EQ(Count("gui close networkbox_retry -1"), 1);
        EXPECT_EQ(Count("gui dialog networkbox modal 0 tag '' link 4"), 1);
        ASSERT_TRUE(AwaitServer([&] { return server.GetBatches().size() == asked + 1; }));
        // Only the last command is compared, since an "authorize" can stand before it.
        EXPECT_EQ(LastBatch().back(), c.command);
        ASSERT_TRUE(AwaitDialog("ad_messagebox"));
        EXPECT_EQ(Message(), c.message);
    }
    // The tournament read from the second answer is the one "okay" starts.
    ASSERT_TRUE(Command("okay"));
    ASSERT_EQ(menuParts->requests.size(), 1u);
    EXPECT_EQ(menuParts->requests[0].track, 18);
    EXPECT_EQ(menuParts->requests[0].weather, 2);
    EXPECT_EQ(menuParts->requests[0].tournament, 9);
}
