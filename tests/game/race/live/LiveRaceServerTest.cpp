// One online qualification run from end to end against the loopback game
// server, on the demo data set's generated track: the announcement, the
// countdown, a real skier driven by scripted keys down to the finish, the
// sending of the run with the queries for the next one, and the restart
// against the ghost the server returned.

#include "game/race/live/run/DemoTrackSupport.h"
#include "game/race/live/run/LiveServerSupport.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkSession.h"
#include "game/race/live/StateRaceLiveNewGame.h"
#include "tools/servers/BatchCodec.h"
#include "tools/servers/GameServer.h"

#include <chrono>
#include <thread>

using namespace DemoTrackTesting;
using namespace LiveServerTesting;

namespace LiveRaceServerTesting
{

class LiveRaceServerTest : public LiveServerFixture<DemoTrackFixture>
{
protected:
    void SetUp() override
    {
        LiveServerFixture::SetUp();
        if (HasFatalFailure())
            return;
        AddAccounts({"Anna"}, "Annadigest");
        AddAccounts({"Rival"}, "Rivaldigest");
        // The rival's earlier run on the track.
        rivalRun =
            LiveRunRecord("Rival", RaceLiveMode::Qualification, Weather, {9000, 18000, 27000, 36000}, 36000);
        rivalRun->mTrackId = data.track.id;
        Fm3::GameServer::Run run;
        run.nickname = "Rival";
        run.place.track = data.track.id;
        run.place.weather = Weather;
        run.time = rivalRun->mFinalTime;
        run.credit = 1;
        run.data = LiveRunText(rivalRun);
        server.AddRun(run);
        server.SetNextCredit(4711);
        server.SetTimeLimit(3600000);
        Connect("Annadigest");
        // The ghost asked for is the rival's best run.
        ProfileConfig::SetGhostMode(profile, 4);
        ProfileConfig::SetGhostParameter(profile, u"Rival");
    }

    // Runs the client as the frame loop does until done() or the limit.
    bool Pump(const std::function<bool()>& done, int limitMilliseconds = 20000)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMilliseconds);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            client.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    static std::vector<std::string> Names(const Fm3::GameServer::Batch& batch)
    {
        std::vector<std::string> names;
        for (const Fm3::GameServer::Command& command : batch)
            names.push_back(command.name);
        return names;
    }

    // The last request's digest line is that of its command lines.
    void ExpectValidDigest()
    {
        const auto requests = server.GetHttpServer().GetRequests();
        ASSERT_FALSE(requests.empty());
        const std::string body = Fm3::BatchCodec::BodyOf(requests.back());
        EXPECT_EQ(Fm3::BatchCodec::DigestLine(body),
                  Fm3::BatchCodec::Digest(Fm3::BatchCodec::CommandLines(body)));
    }

    // The element of that name in the open dialogs, after the GUI's frame.
    Fm3::GuiElement* OpenElement(const char* name)
    {
        GuiFrame();
        for (int i = gui->GetStackQuantity() - 1; i >= 0; --i)
        {
            Fm3::GuiDialog* dialog = gui->GetDialog(i);
            Fm3::GuiElement* element =
                dialog && !dialog->IsClosing() ? dialog->FindElementByName(Fm3::String(name)) : nullptr;
            if (element)
                return element;
        }
        return nullptr;
    }

    // The text of a HUD line's element; "<none>" without one.
    static std::string LineText(Fm3::GuiDialog* line, const char* id)
    {
        Fm3::GuiElement* found = line ? line->FindElement(Fm3::String(id), Fm3::GuiText::ClassType()) : nullptr;
        return found ? SystemDoubles::Narrow(static_cast<Fm3::GuiText*>(found)->GetText()) : "<none>";
    }

    Fm3::Pointer<RaceData> rivalRun;
};

} // namespace LiveRaceServerTesting

using namespace LiveRaceServerTesting;

TEST_F(LiveRaceServerTest, AQualificationRunOnTheDemoTrackIsAnnouncedDrivenSentAndRestartedAgainstTheGhost)
{
    MakeDemoMode(RaceLiveMode::Qualification);
    ASSERT_NE(live, nullptr);
    ASSERT_TRUE(live->trackCurve);
    ASSERT_EQ(live->checkpointDistances.GetQuantity(), 4);

    // The announcement: one batch of the login and the three queries.
    Enter<StateRaceLiveNewGame>();
    ASSERT_TRUE(Pump([&] { return TopName() != "StateRaceLiveNewGame"; }));
    ASSERT_EQ(TopName(), "StateRaceLiveStarting");
    const std::vector<Fm3::GameServer::Batch> announced = server.GetBatches();
    ASSERT_FALSE(announced.empty());
    ASSERT_EQ(announced.back().size(), 4u);
    EXPECT_EQ(Names(announced.back()),
              (std::vector<std::string>{"authorize", "newgame", "getghost", "getfriends"}));
    EXPECT_EQ(announced.back()[1].Get("track"), std::to_string(data.track.id));
    EXPECT_EQ(announced.back()[1].Get("weather"), std::to_string(Weather));
    EXPECT_EQ(announced.back()[2].Get("mode"), "4");
    EXPECT_EQ(announced.back()[2].Get("parameter"), "Rival");
    ExpectValidDigest();
    EXPECT_EQ(live->credit, 4711);
    auto* own = dynamic_cast<Fm3::Skier*>(live->GetOwnSkier());
    ASSERT_NE(own, nullptr);
    ASSERT_EQ(live->GetAvatarCount(), 2);
    ASSERT_NE(live->GetAvatar(1)->GetRecordedRecord(), nullptr);
    EXPECT_EQ(LiveRunText(live->GetAvatar(1)->GetRecordedRecord()), LiveRunText(rivalRun));
    // The start gate names both racers: the ghost's row, and the player's
    // own, without a time before her first run.
    EXPECT_EQ(LineText(live->GetNameLine(), "name"), "Anna");
    EXPECT_EQ(LineText(live->GetNameLine(), "time"), " 0:00.000");
    EXPECT_EQ(LineText(live->GetGhostLine(), "name"), "Rival");
    EXPECT_EQ(LineText(live->GetGhostLine(), "time"), " 0:36.000");

    // The countdown waits for the accelerate key, then the skier races down
    // the track on the scripted keys until its run ends.
    constexpr double Frame = 0.02;
    live->Update(Frame);
    EXPECT_EQ(TopName(), "StateRaceLiveStarting");
    ApplyScript(0.0);
    live->Update(Frame);
    ASSERT_EQ(TopName(), "StateRaceLiveRacing");
    double raceTime = 0.0;
    while (TopName() == "StateRaceLiveRacing" && raceTime < 150.0)
    {
        raceTime += Frame;
        application.SetTime(1000.0 + raceTime);
        ApplyScript(raceTime);
        live->Update(Frame);
    }
    const RaceData* driven = own->GetRecord();
    ASSERT_EQ(driven->mStatus, RaceData::Finished)
        << "status " << driven->mStatus << " at " << raceTime << " s";
    ASSERT_EQ(driven->mCheckpointTimes.GetQuantity(), 4);
    EXPECT_EQ(driven->mFinalTime, driven->mCheckpointTimes[3]);

    // The send batch: the login and the five commands; the server keeps the
    // run driven.
    ASSERT_TRUE(Pump([&] { return TopName() != "StateRaceLiveSendGame"; }));
    ASSERT_EQ(TopName(), "StateRaceLiveFinished");
    const std::vector<Fm3::GameServer::Batch> sent = server.GetBatches();
    ASSERT_EQ(sent.size(), announced.size() + 1);
    ASSERT_EQ(sent.back().size(), 6u);
    EXPECT_EQ(Names(sent.back()), (std::vector<std::string>{"authorize", "sendgame", "getranking", "newgame",
                                                            "getghost", "getfriends"}));
    EXPECT_EQ(sent.back()[1].Get("credit"), "4711");
    EXPECT_EQ(sent.back()[1].Get("time"), std::to_string(driven->mFinalTime));
    EXPECT_EQ(sent.back()[4].Get("parameter"), "Rival");
    ExpectValidDigest();
    const std::vector<Fm3::GameServer::Run> runs = server.GetRuns();
    auto stored = std::find_if(runs.begin(), runs.end(),
                               [](const Fm3::GameServer::Run& run) { return run.nickname == "Anna"; });
    ASSERT_NE(stored, runs.end());
    EXPECT_EQ(stored->credit, 4711);
    EXPECT_EQ(stored->time, driven->mFinalTime);
    Fm3::Pointer<RaceData> decoded = RaceDataText::Decode(Fm3::String(stored->data.c_str()));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->mStatus, RaceData::Finished);
    EXPECT_EQ(decoded->mTrackId, data.track.id);
    EXPECT_EQ(decoded->mRaceType, RaceLiveMode::Qualification);
    EXPECT_EQ(decoded->mCredit, 4711);
    EXPECT_EQ(decoded->mFinalTime, driven->mFinalTime);
    ASSERT_EQ(decoded->mCheckpointTimes.GetQuantity(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(decoded->mCheckpointTimes[i], driven->mCheckpointTimes[i]) << i;
    ASSERT_NE(decoded->mpKeyEvents, nullptr);
    ASSERT_NE(driven->mpKeyEvents, nullptr);
    EXPECT_EQ(decoded->mpKeyEvents->GetTextRecordCount(), driven->mpKeyEvents->GetTextRecordCount());
    EXPECT_EQ(LiveRunText(decoded), stored->data);
    EXPECT_EQ(stored->data, LiveRunText(own->GetRecord())) << "the run driven, key events and all";

    // The next run starts against the ghost the server returned.
    ASSERT_NE(live->GetPendingGhost(), nullptr);
    EXPECT_EQ(LiveRunText(live->GetPendingGhost()), LiveRunText(rivalRun));
    // The result page comes after the pause and the advertising pages, each
    // passed with its "next" (or "okay"); its "restart".
    Fm3::GuiElement* restart = nullptr;
    for (int frame = 0;
         frame < 1000 && TopName() == "StateRaceLiveFinished" && !(restart = OpenElement("restart")); ++frame)
    {
        Fm3::GuiElement* next = OpenElement("next");
        if (!next)
            next = OpenElement("okay");
        if (next)
            live->GetStack()->GetTop()->OnCommand(next);
        else
            live->Update(0.02);
    }
    ASSERT_NE(restart, nullptr);
    ASSERT_EQ(TopName(), "StateRaceLiveFinished");
    EXPECT_TRUE(live->GetStack()->GetTop()->OnCommand(restart));
    ASSERT_EQ(TopName(), "StateRaceLiveStarting");
    ASSERT_EQ(live->GetAvatarCount(), 2);
    auto* next = dynamic_cast<Fm3::Skier*>(live->GetOwnSkier());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetRecord()->mStatus, RaceData::Running);
    EXPECT_EQ(next->GetRecord()->mCheckpointTimes.GetQuantity(), 0);
    ASSERT_NE(live->GetAvatar(1)->GetRecordedRecord(), nullptr);
    EXPECT_EQ(LiveRunText(live->GetAvatar(1)->GetRecordedRecord()), LiveRunText(rivalRun));
    // Now with her ranked time as her best; her line waits for the run to
    // come.
    EXPECT_EQ(live->GetGhostListEntry(false).second, stored->time);
    EXPECT_EQ(LineText(live->GetNameLine(), "name"), "Anna");
    EXPECT_EQ(LineText(live->GetNameLine(), "time"), " 0:00.000");
    EXPECT_EQ(LineText(live->GetGhostLine(), "name"), "Rival");
}
