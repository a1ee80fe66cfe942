// A qualifying race of the game from end to end, inside the test process:
// the started game over the whole demo edition makes its own live race mode
// through StartQualifyingRace, loads the edition's "ridge" track, and its
// session talks to the loopback game server. The start menu's "race"
// announces the run, the accelerate key starts it and the edition's pilot
// steers the real skier down to the finish; the run is sent and the result
// list shows it in the ranking.

#include "game/app/menu/MenuTestSupport.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/gui/widget/GuiText.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkSession.h"
#include "engine/scene/RecordingRenderer.h"
#include "game/app/GameEndpoints.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Skier.h"
#include "game/physics/record/RaceDataText.h"
#include "game/race/live/RaceLiveMode.h"
#include "tools/demodata/run/EditionPilot.h"
#include "tools/demodata/track/EditionTrack.h"
#include "tools/servers/GameServer.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace QualifyingRaceTesting
{

bool NoProxyForTheQualifyingRace(const char*, std::string&)
{
    return false;
}

constexpr int RidgeTrack = 7;
constexpr int Weather = 0;
constexpr double Frame = 0.02;

class GameQualifyingRace : public MenuTesting::MenuFixture
{
protected:
    GameQualifyingRace()
    {
        auto parts = std::make_unique<MenuTesting::RaceParts>(&start.journal);
        menuParts = parts.get();
        start.parts = menuParts;
        start.game->SetParts(std::move(parts));
    }

    void SetUp() override
    {
        Fm3::SetInternetSettingSource(&NoProxyForTheQualifyingRace);
        Fm3::HTTPConnection::startup(true);
        UseWholeEdition();
        UseTexts();
        if (HasFatalFailure())
            return;
        StartGame("-versionhash 1.2.3");
        if (HasFatalFailure())
            return;
        start.system.renderer = &renderer;
        // The ghost asked for is the player's own best run, of which there
        // is none yet.
        ASSERT_TRUE(ProfileConfig::SetGhostMode(ActiveProfile(), 2));
        // The player is the account the session logs in as: the server takes
        // only a run of the player who sends it.
        ASSERT_TRUE(ProfileConfig::SetNickname(ActiveProfile(), u"Skier"));
        client = dynamic_cast<Fm3::NetworkClient*>(start.system.GetRequestChannel());
        ASSERT_NE(client, nullptr);

        for (const char* nickname : {"Skier", "Rival"})
        {
            Fm3::GameServer::Account account;
            account.nickname = nickname;
            account.password = std::string(nickname) + "digest";
            server.AddAccount(account);
        }
        // The rival's run on the track ranks behind any finished run of the
        // demo skier.
        Fm3::GameServer::Run rival;
        rival.nickname = "Rival";
        rival.place.track = RidgeTrack;
        rival.place.weather = Weather;
        rival.time = RivalTime;
        rival.credit = 1;
        server.AddRun(rival);
        server.SetVersionHashes({"1.2.3"});
        server.SetNextCredit(4711);
        server.SetTimeLimit(3600000);
        ASSERT_TRUE(server.Start());
        client->SetServer(Fm3::String("127.0.0.1"), server.GetPort(), Fm3::String(GameEndpoints::ServerPath));
        Fm3::String hash;
        start.game->GetSession()->SetLogin(Fm3::String("demo"), Fm3::String("en"), u"Skier",
                                           Fm3::String("Skierdigest"), Fm3::String(),
                                           start.game->GetVersionHash(hash));
    }

    void TearDown() override
    {
        if (start.game)
        {
            start.game->SetMode(nullptr);
            start.EndGame();
        }
        server.Stop();
        Fm3::ReleaseSharedHttpConnection();
        Fm3::HTTPConnection::shutdown();
        Fm3::SetInternetSettingSource(nullptr);
    }

    RaceLiveMode* Live() const { return dynamic_cast<RaceLiveMode*>(start.game->GetRaceMode()); }
    std::string TopName() const
    {
        RaceLiveMode* live = Live();
        Fm3::ModeState* top = live ? live->GetStack()->GetTop() : nullptr;
        return top ? top->GetType()->GetName() : "<none>";
    }

    // The game's frames, as its loop runs them, until done() or the limit.
    bool Frames(const std::function<bool()>& done, int limit = 3000)
    {
        for (int frame = 0; frame < limit && !done(); ++frame)
        {
            start.game->Update(Frame);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // The open dialog of that name; null when none is open.
    Fm3::GuiDialog* OpenDialog(const char* name) const
    {
        for (int i = gui->GetStackQuantity() - 1; i >= 0; --i)
        {
            Fm3::GuiDialog* dialog = gui->GetDialog(i);
            if (dialog && !dialog->IsClosing() && dialog->GetName() == Fm3::String(name))
                return dialog;
        }
        return nullptr;
    }
    static std::string Text(Fm3::GuiDialog* dialog, const std::string& id)
    {
        Fm3::GuiElement* found = dialog->FindElement(Fm3::String(id.c_str()), Fm3::GuiText::ClassType());
        return found ? SystemDoubles::Narrow(static_cast<Fm3::GuiText*>(found)->GetText()) : "<none>";
    }

    // The edition's track of that id.
    static DemoData::EditionTrack EditionTrack(int id)
    {
        for (const DemoData::EditionTrack& track : DemoData::EditionTrack::All())
        {
            if (track.config.id == id)
                return track;
        }
        return DemoData::EditionTrack();
    }

    static std::vector<std::string> Names(const Fm3::GameServer::Batch& batch)
    {
        std::vector<std::string> names;
        for (const Fm3::GameServer::Command& command : batch)
            names.push_back(command.name);
        return names;
    }

    static constexpr int RivalTime = 600000;

    Fm3::RecordingRenderer renderer;
    Fm3::GameServer server;
    Fm3::NetworkClient* client = nullptr;
};

} // namespace QualifyingRaceTesting

using namespace QualifyingRaceTesting;

TEST_F(GameQualifyingRace, TheRunDrivenIsSentToTheGameServerAndRankedInTheResultList)
{
    start.game->StartQualifyingRace(RidgeTrack, Weather);
    RaceLiveMode* live = Live();
    ASSERT_NE(live, nullptr) << start.Log();
    EXPECT_EQ(start.game->GetMode(), live);
    EXPECT_EQ(live->raceType, RaceLiveMode::Qualification);
    EXPECT_EQ(live->trackId, RidgeTrack);

    // The track loads; the start menu opens.
    ASSERT_TRUE(Frames([&] { return TopName() == "StateRaceLiveStartMenu"; })) << TopName() << start.Log();
    EXPECT_FALSE(start.Logged("could not load")) << start.Log();

    // "race": the game server hears of the new game before the countdown.
    Fm3::GuiElement* race = OpenElement("race");
    ASSERT_NE(race, nullptr);
    gui->SendCommand(race);
    ASSERT_TRUE(Frames([&] { return TopName() == "StateRaceLiveStarting"; })) << TopName() << start.Log();
    const std::vector<Fm3::GameServer::Batch> announced = server.GetBatches();
    ASSERT_FALSE(announced.empty());
    const std::vector<std::string> announcement = Names(announced.back());
    ASSERT_GE(announcement.size(), 2u);
    EXPECT_EQ(announcement[0], "authorize");
    EXPECT_EQ(announcement[1], "newgame");
    EXPECT_EQ(announced.back()[0].Get("nickname"), "Skier");
    EXPECT_EQ(announced.back()[1].Get("track"), std::to_string(RidgeTrack));
    EXPECT_EQ(announced.back()[1].Get("weather"), std::to_string(Weather));
    EXPECT_EQ(live->credit, 4711);

    // The countdown waits for the accelerate key; held down, it starts the
    // run, and the pilot steers the skier down the track until its run
    // ends.
    auto* own = dynamic_cast<Fm3::Skier*>(live->GetOwnSkier());
    ASSERT_NE(own, nullptr);
    start.game->Update(Frame);
    EXPECT_EQ(TopName(), "StateRaceLiveStarting");
    start.system.keyCodesDown.insert(live->GetKeyCode(RaceLiveMode::KeyAccelerate));
    start.game->Update(Frame);
    ASSERT_EQ(TopName(), "StateRaceLiveRacing");
    DemoData::EditionPilot pilot(EditionTrack(RidgeTrack));
    double raceTime = 0.0;
    while (TopName() == "StateRaceLiveRacing" && raceTime < 120.0)
    {
        pilot.Steer(raceTime, *own);
        raceTime += Frame;
        start.game->Update(Frame);
    }
    const RaceData* driven = own->GetRecord();
    ASSERT_EQ(driven->mStatus, RaceData::Finished)
        << "status " << driven->mStatus << " at " << raceTime << " s";
    ASSERT_EQ(driven->mCheckpointTimes.GetQuantity(), 4);
    Fm3::String drivenText;
    ASSERT_TRUE(RaceDataText::Encode(drivenText, own->GetRecord()));
    start.system.keyCodesDown.clear();
    const int finalTime = driven->mFinalTime;
    ASSERT_GT(finalTime, 0);
    ASSERT_LT(finalTime, RivalTime);

    // The run is sent: the server keeps it under the player's name.
    ASSERT_TRUE(Frames([&] { return TopName() != "StateRaceLiveSendGame"; })) << start.Log();
    ASSERT_EQ(TopName(), "StateRaceLiveFinished");
    const std::vector<Fm3::GameServer::Batch> sent = server.GetBatches();
    ASSERT_GT(sent.size(), announced.size());
    const std::vector<std::string> sending = Names(sent.back());
    auto sendgame = std::find(sending.begin(), sending.end(), "sendgame");
    ASSERT_NE(sendgame, sending.end());
    const Fm3::GameServer::Command& sendCommand =
        sent.back()[static_cast<std::size_t>(sendgame - sending.begin())];
    EXPECT_EQ(sendCommand.Get("credit"), "4711");
    EXPECT_EQ(sendCommand.Get("time"), std::to_string(finalTime));
    EXPECT_NE(std::find(sending.begin(), sending.end(), "getranking"), sending.end());
    const std::vector<Fm3::GameServer::Run> runs = server.GetRuns();
    auto stored = std::find_if(runs.begin(), runs.end(),
                               [](const Fm3::GameServer::Run& run) { return run.nickname == "Skier"; });
    ASSERT_NE(stored, runs.end());
    EXPECT_EQ(stored->time, finalTime);
    EXPECT_EQ(stored->credit, 4711);
    EXPECT_EQ(stored->place.track, RidgeTrack);
    EXPECT_EQ(stored->place.weather, Weather);
    Fm3::Pointer<RaceData> decoded = RaceDataText::Decode(Fm3::String(stored->data.c_str()));
    ASSERT_NE(decoded, nullptr);
    EXPECT_EQ(decoded->mRaceType, RaceLiveMode::Qualification);
    EXPECT_EQ(decoded->mTrackId, RidgeTrack);
    EXPECT_EQ(decoded->mStatus, RaceData::Finished);
    EXPECT_EQ(decoded->mFinalTime, finalTime);
    EXPECT_EQ(stored->data, drivenText.GetText()) << "the run driven, key events and all";

    // The finish and the advertising pages give way to the ranking, where
    // the run stands first, ahead of the rival.
    Fm3::GuiDialog* ranking = nullptr;
    for (int frame = 0;
         frame < 2000 && TopName() == "StateRaceLiveFinished" && !(ranking = OpenDialog("race_result"));
         ++frame)
    {
        Fm3::GuiElement* next = OpenElement("next");
        if (!next)
            next = OpenElement("okay");
        if (next)
            gui->SendCommand(next);
        start.game->Update(Frame);
    }
    ASSERT_NE(ranking, nullptr) << TopName();
    EXPECT_EQ(Text(ranking, "rank0"), "1.");
    EXPECT_EQ(Text(ranking, "name0"), "Skier");
    EXPECT_EQ(Text(ranking, "time0"), SystemDoubles::Narrow(live->FormatTime(finalTime, 3)));
    EXPECT_EQ(Text(ranking, "rank1"), "2.");
    EXPECT_EQ(Text(ranking, "name1"), "Rival");
    EXPECT_EQ(Text(ranking, "time1"), SystemDoubles::Narrow(live->FormatTime(RivalTime, 3)));
}
