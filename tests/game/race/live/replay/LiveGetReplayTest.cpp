// The ghost fetched from the loopback game server for a replay: the
// "getghost" of the player's ghost settings, the replay of a ghost of the
// race type, "message_noghost" for any other, and the error boxes with
// "retry" and "cancel".

#include "game/race/live/run/LiveRunSupport.h"
#include "game/race/live/run/LiveServerSupport.h"

#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkSession.h"
#include "game/race/live/StateRaceLiveGetReplay.h"
#include "game/race/live/StateRaceLiveReplay.h"
#include "tools/servers/BatchCodec.h"
#include "tools/servers/GameServer.h"

#include <chrono>
#include <thread>

using namespace LiveRunTesting;
using namespace LiveServerTesting;

namespace LiveGetReplayTesting
{

// Runs the state that fetches a ghost against a real client and a loopback server, from the
// request to whatever replaces the wait box. SetUp logs the player in and stores the ghost
// settings; a test then gives the server its runs, a tournament or a ready-made reply body, builds
// a mode and enters the state. Nothing arrives unless the client is polled, so Answered() has to
// run before the outcome is checked. The outcome is read from the state on top of the stack, its
// dialog, and the batches the server received.
class LiveGetReplayTest : public LiveServerFixture<LiveRunFixture>
{
protected:
    void SetUp() override
    {
        LiveServerFixture::SetUp();
        // A fatal assertion in the base SetUp only returns from that function, so without this
        // check the login would go on with a half-built fixture.
        if (HasFatalFailure())
            return;
        AddAccounts({"Anna", "Rival"}, "pwdigest");
        Connect("pwdigest");
        ProfileConfig::SetGhostMode(profile, 5);
        // The request is expected to carry this time as whole seconds in milliseconds: 1:23.9
        // gives 60 + 23 = 83 s, sent as "83000", the tenths dropped.
        ProfileConfig::SetGhostParameter(profile, u"1:23.9");
    }

    // Polls the client as the frame loop does until the wait box gave way;
    // false after the limit.
    bool Answered(int limitMilliseconds = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            client.Update();
            if (TopName() != "StateRaceLiveGetReplay" || TopDialog() != "monolog")
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return false;
    }

    Fm3::GuiElement* TopDialogElement() const
    {
        Fm3::ModeState* top = live->GetStack()->GetTop();
        return top ? top->GetDialog() : nullptr;
    }

    std::string TopDialog() const
    {
        auto* dialog = dynamic_cast<Fm3::GuiDialog*>(TopDialogElement());
        return dialog ? dialog->GetName().GetText() : "<none>";
    }
};

} // namespace LiveGetReplayTesting

using namespace LiveGetReplayTesting;

TEST_F(LiveGetReplayTest, TheGhostOfThePlayersSettingsIsFetchedAndReplayed)
{
    // The two runs differ in time, so the 83500 checked below tells which of them was served.
    AddServerRun("Rival", RaceLiveMode::Qualification, 83500);
    AddServerRun("Rival", RaceLiveMode::Qualification, 95000);
    MakeMode(RaceLiveMode::Qualification);
    // Whatever was queued before gives way to the fetched ghost.
    live->AddGhost(LiveRunRecord("Old", 1, 2, {1}, 1), false);
    Enter<StateRaceLiveGetReplay>();
    EXPECT_EQ(TopDialog(), "monolog");
    EXPECT_EQ(DialogText(TopDialogElement(), "message"), GuiText("message_newgame"));
    ASSERT_TRUE(Answered());
    ASSERT_EQ(TopName(), "StateRaceLiveReplay");

    // The last batch is the one of interest, as the login in SetUp may have left earlier ones.
    const Fm3::GameServer::Batch batch = server.GetBatches().back();
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[0].name, "authorize");
    EXPECT_EQ(batch[1].name, "getghost");
    EXPECT_EQ(batch[1].Get("mode"), "5");
    EXPECT_EQ(batch[1].Get("parameter"), "83000");
    EXPECT_EQ(batch[1].Get("trackid"), "7");
    EXPECT_EQ(batch[1].Get("weatherid"), "2");

    ASSERT_EQ(live->ghostRows.GetQuantity(), 2);
    EXPECT_EQ(SystemDoubles::Narrow(live->ghostRows[0].name), "Rival");
    EXPECT_EQ(live->ghostRows[0].second, 83500);
    // One racer only: the "Old" ghost queued before would have made a second.
    ASSERT_EQ(live->GetAvatarCount(), 1);
    const RaceData* replayed = live->GetAvatar(0)->GetRecordedRecord();
    ASSERT_NE(replayed, nullptr);
    EXPECT_EQ(replayed->mFinalTime, 83500);
    EXPECT_EQ(Top<StateRaceLiveReplay>()->keepGhosts, 1);
}

TEST_F(LiveGetReplayTest, ATournamentGhostIsAskedForByTheTournament)
{
    Fm3::GameServer::Tournament tournament;
    tournament.id = 5;
    tournament.track = 7;
    tournament.weather = 2;
    server.AddTournament(tournament);
    MakeMode(RaceLiveMode::Tournament);
    Enter<StateRaceLiveGetReplay>();
    ASSERT_TRUE(Answered());
    const Fm3::GameServer::Batch batch = server.GetBatches().back();
    ASSERT_EQ(batch.size(), 2u);
    EXPECT_EQ(batch[1].name, "getghost");
    EXPECT_EQ(batch[1].Get("tournamentid"), "5");
    // Either of the two ids in the request fails the test, since the tournament id replaces both.
    EXPECT_FALSE(batch[1].Has("trackid") || batch[1].Has("weatherid"));
}

TEST_F(LiveGetReplayTest, AGhostThatIsMissingUndecodableOrOfAnotherRaceTypeShowsNoGhost)
{
    // A well-formed run whose race type alone is wrong for the qualification mode below.
    const std::string training =
        LiveRunText(LiveRunRecord("Rival", RaceLiveMode::Training, 2, {30000, 60000, 83500}, 83500));
    struct Case
    {
        const char* what;
        std::string data;
    } cases[] = {
        {"another race type", training},
        {"not decoding", "QlpoOTFBWSZTWQ-not-a-run"},
        {"none", ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MakeMode(RaceLiveMode::Qualification);
        // The replies stand in the order of the batch's commands, "authorize" first; the second
        // column of "getghost" holds the run's text.
        server.QueueBody(Fm3::BatchCodec::ReplyLine("authorize", 0, {}) +
                         Fm3::BatchCodec::ReplyLine("getghost", 0, {"Rival", c.data, ""}));
        Enter<StateRaceLiveGetReplay>();
        ASSERT_TRUE(Answered());
        EXPECT_EQ(TopName(), "StateRaceLiveGetReplay");
        EXPECT_EQ(TopDialog(), "networkbox");
        EXPECT_EQ(DialogText(TopDialogElement(), "message"), GuiText("message_noghost"));
        EXPECT_EQ(live->GetAvatarCount(), 0);
        EXPECT_EQ(live->GetGhostCount(), 0);
        ASSERT_TRUE(Press("cancel"));
        EXPECT_EQ(TopName(), "StateRaceLiveStartMenu");
        // The next case builds a new mode in the same fixture, so the HUD is closed while this one
        // still exists.
        live->CloseHudElements();
        live.reset();
        GuiFrame();
    }
}

TEST_F(LiveGetReplayTest, AMalformedAnswerShowsTheErrorBoxWhoseRetryAsksAgain)
{
    // This run is what the retry finds once the malformed body queued below is used up.
    AddServerRun("Rival", RaceLiveMode::Qualification, 83500);
    MakeMode(RaceLiveMode::Qualification);
    // A "getghost" of one column.
    server.QueueBody(Fm3::BatchCodec::ReplyLine("authorize", 0, {}) +
                     Fm3::BatchCodec::ReplyLine("getghost", 0, {"x"}));
    Enter<StateRaceLiveGetReplay>();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(TopName(), "StateRaceLiveGetReplay");
    EXPECT_EQ(TopDialog(), "networkbox");
    EXPECT_EQ(DialogText(TopDialogElement(), "message"), GuiText("message_network_error"));

    Fm3::GuiDialog* retryBox = gui->CreateDialog(Fm3::String("networkbox_retry"), true, Fm3::String(), 4);
    ASSERT_NE(retryBox, nullptr);
    // Counted before the retry, so that a higher count afterwards proves a new request went out.
    const std::size_t sent = server.GetBatches().size();
    Top<StateRaceLiveGetReplay>()->OnCommand(retryBox->FindElementByName(Fm3::String("retry")));
    gui->CloseDialog(retryBox, -1);
    // The wait box must be back before polling again, or Answered() would return true at once on
    // the old error box.
    EXPECT_EQ(TopDialog(), "monolog");
    ASSERT_TRUE(Answered());
    EXPECT_GT(server.GetBatches().size(), sent);
    EXPECT_EQ(TopName(), "StateRaceLiveReplay");
}

TEST_F(LiveGetReplayTest, WithoutALoginTheBoxOpensAtOnce)
{
    host.session = nullptr;
    MakeMode(RaceLiveMode::Qualification);
    Enter<StateRaceLiveGetReplay>();
    // Checked without any polling: the box has to be there as soon as the state is entered.
    EXPECT_EQ(TopDialog(), "networkbox");
    EXPECT_EQ(DialogText(TopDialogElement(), "message"), GuiText("message_network_error"));
    ASSERT_TRUE(Press("cancel"));
    EXPECT_EQ(TopName(), "StateRaceLiveStartMenu");
}
