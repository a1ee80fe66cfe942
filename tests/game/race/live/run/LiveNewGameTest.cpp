// The announcement of an online run to the loopback game server: the batch
// ("authorize", "newgame", "getghost", "getfriends" under a valid digest),
// the credit, the online window and the ghost taken from the answers, the
// countdown building the skiers, a ghost of another race type left out, and
// the error boxes with "retry" and "cancel".

#include "game/race/live/run/LiveRunSupport.h"
#include "game/race/live/run/LiveServerSupport.h"

#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkSession.h"
#include "game/physics/skier/Skier.h"
#include "game/race/live/StateRaceLiveNewGame.h"
#include "game/race/live/StateRaceLiveStarting.h"
#include "tools/servers/BatchCodec.h"
#include "tools/servers/GameServer.h"

#include <chrono>
#include <thread>

using namespace LiveRunTesting;
using namespace LiveServerTesting;

namespace LiveNewGameTesting
{

class LiveNewGameTest : public LiveServerFixture<LiveRunFixture>
{
protected:
    void SetUp() override
    {
        LiveServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        AddAccounts({"Anna", "Rival"}, "pwdigest");
        server.SetNextCredit(4711);
        server.SetTimeLimit(900000);
        Connect("pwdigest");
        ProfileConfig::SetGhostMode(profile, 5);
        ProfileConfig::SetGhostParameter(profile, u"1:23.9");
    }

    // Polls the client as the frame loop does until the top state is no
    // longer the announcement's wait; false after the limit.
    bool Answered(int limitMilliseconds = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
        while (std::chrono::steady_clock::now() < end)
        {
            client.Update();
            Fm3::ModeState* top = live->GetStack()->GetTop();
            auto* dialog = dynamic_cast<Fm3::GuiDialog*>(top ? top->GetDialog() : nullptr);
            if (TopName() != "StateRaceLiveNewGame" ||
                (dialog && !(dialog->GetName() == Fm3::String("monolog"))))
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
        Fm3::ModeState* top = live->GetStack()->GetTop();
        auto* dialog = dynamic_cast<Fm3::GuiDialog*>(top ? top->GetDialog() : nullptr);
        return dialog ? dialog->GetName().GetText() : "<none>";
    }
};

} // namespace LiveNewGameTesting

using namespace LiveNewGameTesting;

TEST_F(LiveNewGameTest, TheAnnouncementTakesCreditWindowAndGhostAndTheCountdownBuildsTheSkiers)
{
    AddServerRun("Rival", RaceLiveMode::Qualification, 83500);
    AddServerRun("Rival", RaceLiveMode::Qualification, 95000);
    MakeMode(RaceLiveMode::Qualification);
    live->realSkiers = true;
    // What was left of an earlier run goes.
    live->AddGhost(LiveRunRecord("Old", 1, 2, {1}, 1), false);
    Enter<StateRaceLiveNewGame>();
    EXPECT_EQ(live->GetGhostCount(), 0);
    EXPECT_EQ(live->GetAvatarCount(), 0);
    EXPECT_EQ(TopDialog(), "monolog");
    EXPECT_EQ(DialogText(TopDialogElement(), "message"), GuiText("message_newgame"));
    ASSERT_TRUE(Answered());
    ASSERT_EQ(TopName(), "StateRaceLiveStarting");

    // The batch after the new session id: the login, then the three
    // commands; mode 5 asks for the run nearest 1:23 (the fraction cut).
    const auto batches = server.GetBatches();
    ASSERT_FALSE(batches.empty());
    const Fm3::GameServer::Batch& batch = batches.back();
    ASSERT_EQ(batch.size(), 4u);
    EXPECT_EQ(batch[0].name, "authorize");
    EXPECT_EQ(batch[1].name, "newgame");
    EXPECT_EQ(batch[1].Get("track"), "7");
    EXPECT_EQ(batch[1].Get("weather"), "2");
    EXPECT_EQ(batch[2].name, "getghost");
    EXPECT_EQ(batch[2].Get("mode"), "5");
    EXPECT_EQ(batch[2].Get("parameter"), "83000");
    EXPECT_EQ(batch[2].Get("trackid"), "7");
    EXPECT_EQ(batch[2].Get("weatherid"), "2");
    EXPECT_EQ(batch[3].name, "getfriends");
    EXPECT_EQ(batch[3].Get("track"), "7");
    const auto requests = server.GetHttpServer().GetRequests();
    ASSERT_FALSE(requests.empty());
    const std::string body = Fm3::BatchCodec::BodyOf(requests.back());
    EXPECT_EQ(Fm3::BatchCodec::DigestLine(body),
              Fm3::BatchCodec::Digest(Fm3::BatchCodec::CommandLines(body)));

    // The credit and the window of 900 s from the application's 1000 s.
    EXPECT_EQ(live->credit, 4711);
    EXPECT_DOUBLE_EQ(live->onlineDeadline, 1900.0);
    EXPECT_TRUE(live->HasOnlineTimeLeft(899.0));
    EXPECT_FALSE(live->HasOnlineTimeLeft(900.0));
    EXPECT_EQ(Top<StateRaceLiveStarting>()->deadline, 1660);
    // The ghost's row and the player's own, without a time before her
    // first run.
    ASSERT_EQ(live->ghostRows.GetQuantity(), 2);
    EXPECT_EQ(SystemDoubles::Narrow(live->ghostRows[0].name), "Rival");
    EXPECT_EQ(live->ghostRows[0].second, 83500);
    EXPECT_EQ(SystemDoubles::Narrow(live->ghostRows[1].name), "Anna");
    EXPECT_EQ(live->ghostRows[1].second, 0);

    // The countdown made the player's skier for the credit and the ghost's
    // skier replaying the run the server chose.
    auto* own = dynamic_cast<Fm3::Skier*>(live->GetOwnSkier());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->GetRecord()->mCredit, 4711);
    EXPECT_EQ(own->GetRecord()->mTrackId, 7);
    EXPECT_EQ(own->GetRecord()->mRaceType, 1);
    ASSERT_EQ(live->GetAvatarCount(), 2);
    auto* ghost = dynamic_cast<Fm3::Skier*>(live->GetAvatar(1));
    ASSERT_NE(ghost, nullptr);
    ASSERT_NE(ghost->GetRecordedRecord(), nullptr);
    EXPECT_EQ(ghost->GetRecordedRecord()->mFinalTime, 83500);
}

TEST_F(LiveNewGameTest, AGhostOfAnotherRaceTypeStillStartsTheRaceWithoutIt)
{
    AddServerRun("Rival", RaceLiveMode::Training, 83000);
    MakeMode(RaceLiveMode::Qualification);
    Enter<StateRaceLiveNewGame>();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(TopName(), "StateRaceLiveStarting");
    EXPECT_EQ(live->credit, 4711);
    EXPECT_EQ(live->GetAvatarCount(), 1);
    EXPECT_EQ(live->GetAvatar(0), live->own);
    // The server's row still names the ghost the player asked for.
    ASSERT_EQ(live->ghostRows.GetQuantity(), 2);
    EXPECT_EQ(SystemDoubles::Narrow(live->ghostRows[0].name), "Rival");
}

TEST_F(LiveNewGameTest, ATournamentIsAnnouncedByItsId)
{
    Fm3::GameServer::Tournament tournament;
    tournament.id = 5;
    tournament.track = 7;
    tournament.weather = 2;
    server.AddTournament(tournament);
    MakeMode(RaceLiveMode::Tournament);
    Enter<StateRaceLiveNewGame>();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(TopName(), "StateRaceLiveStarting");
    const Fm3::GameServer::Batch batch = server.GetBatches().back();
    ASSERT_EQ(batch.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i)
    {
        EXPECT_EQ(batch[i].Get("tournamentid"), "5") << batch[i].name;
        EXPECT_FALSE(batch[i].Has("track") || batch[i].Has("trackid")) << batch[i].name;
    }
}

TEST_F(LiveNewGameTest, AnIncompleteOrFailedAnswerShowsTheBoxWhoseRetryAsksAgainAndCancelLeaves)
{
    MakeMode(RaceLiveMode::Qualification);
    // A whole answer but for a "getghost" of one column.
    server.QueueBody(Fm3::BatchCodec::ReplyLine("authorize", 0, {}) +
                     Fm3::BatchCodec::ReplyLine("newgame", 0, {"12", "600000"}) +
                     Fm3::BatchCodec::ReplyLine("getghost", 0, {"x"}) +
                     Fm3::BatchCodec::ReplyLine("getfriends", 0, {"0", ""}));
    Enter<StateRaceLiveNewGame>();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(TopName(), "StateRaceLiveNewGame");
    EXPECT_EQ(TopDialog(), "networkbox");
    EXPECT_EQ(DialogText(TopDialogElement(), "message"), GuiText("message_network_error"));

    // "retry" from the box with that button sends the request again.
    Fm3::GuiDialog* retryBox = gui->CreateDialog(Fm3::String("networkbox_retry"), true, Fm3::String(), 4);
    ASSERT_NE(retryBox, nullptr);
    const std::size_t sent = server.GetBatches().size();
    Top<StateRaceLiveNewGame>()->OnCommand(retryBox->FindElementByName(Fm3::String("retry")));
    gui->CloseDialog(retryBox, -1);
    EXPECT_EQ(TopDialog(), "monolog");
    ASSERT_TRUE(Answered());
    EXPECT_EQ(TopName(), "StateRaceLiveStarting");
    EXPECT_GT(server.GetBatches().size(), sent);

    // A command the server refuses: the box of its error; "cancel" leaves.
    live->CloseHudElements();
    live.reset();
    MakeMode(RaceLiveMode::Qualification);
    server.QueueError(Fm3::GameServer::WrongArguments, "no");
    Enter<StateRaceLiveNewGame>();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(TopName(), "StateRaceLiveNewGame");
    EXPECT_EQ(TopDialog(), "networkbox");
    ASSERT_TRUE(Press("cancel"));
    EXPECT_EQ(TopName(), "StateRaceLiveStartMenu");
}

TEST_F(LiveNewGameTest, WithoutALoginTheBoxOpensAtOnce)
{
    host.session = nullptr;
    MakeMode(RaceLiveMode::Qualification);
    Enter<StateRaceLiveNewGame>();
    EXPECT_EQ(TopDialog(), "networkbox");
    EXPECT_EQ(DialogText(TopDialogElement(), "message"), GuiText("message_network_error"));
    ASSERT_TRUE(Press("cancel"));
    EXPECT_EQ(TopName(), "StateRaceLiveStartMenu");
}
