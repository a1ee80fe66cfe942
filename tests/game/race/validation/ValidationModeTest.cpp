// The validation mode: the checks of a submitted run, the fetch and the
// report over the loopback game server, and the re-simulation of runs
// recorded on the short track and of the training pilot's run on the demo
// data set's track.

#include "game/race/validation/ValidationSupport.h"

#include "compat/os/net/InternetSettings.h"
#include "engine/foundation/core/BuildConfig.h"
#include "engine/network/http/HTTPConnection.h"
#include "engine/network/http/HTTPTransfer.h"
#include "engine/network/server/NetworkClient.h"
#include "engine/network/server/NetworkSession.h"
#include "engine/runtime/event/SessionEvent.h"
#include "game/race/validation/StateRaceGetGames.h"
#include "game/race/validation/StateRaceSetChecked.h"
#include "game/race/validation/StateRaceValidate.h"
#include "tools/servers/GameServer.h"

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <thread>

using namespace ValidationTesting;

namespace ValidationModeTesting
{

// A submitted run that is never simulated: its values are the test's, on
// track 7 in weather 2 unless given.
Fm3::Pointer<RaceData> Submitted(int raceType, int credit, int finalTime, int carve = 40, int grip = 30,
                                 int speed = 30, int track = 7, int weather = 2)
{
    Fm3::Pointer<PlayerData> player(new PlayerData);
    player->mName = u"nick";
    player->mCarve = carve;
    player->mGrip = grip;
    player->mSpeed = speed;
    Fm3::Pointer<RaceData> run(new RaceData(player, track, weather, raceType, credit, 0));
    run->mFinalTime = finalTime;
    run->mStatus = RaceData::Finished;
    return run;
}

std::u16string WideValue(const std::string& text)
{
    return std::u16string(text.begin(), text.end());
}

std::string CommentText(const std::u16string& text)
{
    return std::string(text.begin(), text.end());
}

bool NoProxyForValidation(const char*, std::string&)
{
    return false;
}

class ValidationModeTest : public ValidationFixture
{
protected:
    void TearDown() override
    {
        mode.reset();
        ValidationFixture::TearDown();
    }

    // The mode on track 7 in weather 2, checking qualifying runs.
    void MakeMode(bool armed)
    {
        mode = std::make_unique<OnShortTrack<ValidationMode>>(-1, armed);
        ASSERT_TRUE(mode->Init(7, 2, 1));
    }

    StateRaceSetChecked* Report() const
    {
        return dynamic_cast<StateRaceSetChecked*>(mode->GetStack()->GetTop());
    }

    std::unique_ptr<OnShortTrack<ValidationMode>> mode;
};

// The mode against the loopback game server, the login made by the mode.
class ValidationServerTest : public ValidationModeTest
{
protected:
    static constexpr const char* Version = "test.validator.hash1";

    void SetUp() override
    {
        ValidationModeTest::SetUp();
        if (HasFatalFailure())
            return;
        Fm3::HTTPConnection::startup(true);
        Fm3::SetInternetSettingSource(&NoProxyForValidation);
        Fm3::GameServer::Account account;
        account.nickname = "Validator";
        account.password = Digest;
        server.AddAccount(account);
        server.SetVersionHashes({Version});
        ASSERT_TRUE(server.Start());
        client.SetServer("127.0.0.1", server.GetPort(), "/qv47/server");
        session = std::make_unique<Fm3::NetworkSession>(&client);
        host.session = session.get();
        application.onEvent = [this](Fm3::Event* event)
        {
            if (session && session->OnNetworkEvent(event))
                return;
            if (beforeMode)
                beforeMode(event);
            if (mode)
                mode->OnEvent(event);
        };
    }

    void TearDown() override
    {
        ValidationModeTest::TearDown();
        session.reset();
        server.Stop();
        Fm3::ReleaseSharedHttpConnection();
        Fm3::HTTPConnection::shutdown();
        Fm3::SetInternetSettingSource(nullptr);
    }

    // The mode checks runs of a track's ranking (race type 1) or of a
    // tournament (race type 2).
    void MakeServerMode(bool armed, int tournament = -1)
    {
        MakeServerMode(armed, tournament, tournament < 0 ? 1 : 2);
    }

    void MakeServerMode(bool armed, int tournament, int raceType)
    {
        mode = std::make_unique<OnShortTrack<ValidationMode>>(tournament, armed);
        ASSERT_TRUE(mode->Init(host.knownTrack, Weather, raceType));
        mode->versionHash = Fm3::String(Version);
    }

    // The client's frames until done() or ten seconds.
    bool Pump(const std::function<bool()>& done)
    {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
        while (!done() && std::chrono::steady_clock::now() < end)
        {
            client.Update();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
        return done();
    }

    // The commands of that name the server received, in order.
    std::vector<Fm3::GameServer::Command> Sent(const std::string& name)
    {
        std::vector<Fm3::GameServer::Command> found;
        for (const Fm3::GameServer::Batch& batch : server.GetBatches())
        {
            for (const Fm3::GameServer::Command& command : batch)
            {
                if (command.name == name)
                    found.push_back(command);
            }
        }
        return found;
    }

    // Waits until the server has received n commands of that name.
    bool WaitFor(const std::string& name, std::size_t n)
    {
        return Pump([&] { return Sent(name).size() >= n; });
    }

    void AddRun(const char* nickname, int time, int credit, const std::string& data, int tournament = -1)
    {
        Fm3::GameServer::Run run;
        run.nickname = nickname;
        run.place.track = host.knownTrack;
        run.place.weather = Weather;
        run.place.tournament = tournament;
        run.time = time;
        run.credit = credit;
        run.data = data;
        server.AddRun(run);
    }

    static constexpr int Weather = 2;
    // Sees every event the mode is about to get.
    std::function<void(Fm3::Event*)> beforeMode;
    Fm3::GameServer server;
    Fm3::NetworkClient client;
    std::unique_ptr<Fm3::NetworkSession> session;
};

} // namespace ValidationModeTesting

using namespace ValidationModeTesting;

TEST_F(ValidationModeTest, SubmittedValuesAreReadAndCheckedWithoutSimulation)
{
    const std::string valid = RunText(Submitted(1, 3, 61230));
    const std::string training = RunText(Submitted(0, 3, 61230));
    const std::string heavySkis = RunText(Submitted(1, 3, 61230, 50, 30, 21));
    const std::string negativeSki = RunText(Submitted(1, 3, 61230, -1, 50, 50));
    // Summed in 32 bits these would wrap round to 0.
    const std::string hugeSkis = RunText(Submitted(1, 3, 61230, INT32_MAX, INT32_MAX, 2));
    // Raced elsewhere: the re-simulation would take the run's own track and
    // weather.
    const std::string otherTrack = RunText(Submitted(1, 3, 61230, 40, 30, 30, 18, 2));
    const std::string otherWeather = RunText(Submitted(1, 3, 61230, 40, 30, 30, 7, 0));
    ASSERT_FALSE(valid.empty());
    struct Case
    {
        std::string value;
        // Empty: the value is skipped.
        const char* comment;
        int credit;
    };
    const Case cases[] = {
        {"nick,61230,3", "", 0},
        {"nick,61230,3,notracedata", "invalid racedata", 3},
        {"nick,61230,3," + training, "invalid racetype", 3},
        {"nick,61230,3," + otherTrack, "invalid track", 3},
        {"nick,61230,3," + otherWeather, "invalid weather", 3},
        {"nick,61230,4," + valid, "invalid credit", 4},
        {"nick,61231,3," + valid, "racedata finaltime not equal", 3},
        {"nick,61230,3," + heavySkis, "invalid ski props", 3},
        {"nick,61230,3," + negativeSki, "invalid ski props", 3},
        {"nick,61230,3," + hugeSkis, "invalid ski props", 3},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value.substr(0, 40));
        MakeMode(true);
        LineCapture log;
        if (*c.comment == '\0')
        {
            EXPECT_FALSE(mode->AddGame(WideValue(c.value)));
            EXPECT_EQ(mode->GetGameCount(), 0);
            EXPECT_TRUE(log.Contains("getuncheckedgames: skipping a value of 3 parts: " + c.value));
            continue;
        }
        ASSERT_TRUE(mode->AddGame(WideValue(c.value)));
        mode->NextGame();
        EXPECT_EQ(mode->GetGameCount(), 0);
        StateRaceSetChecked* report = Report();
        ASSERT_NE(report, nullptr) << TopName(*mode);
        EXPECT_EQ(report->nickname, u"nick");
        EXPECT_EQ(report->level, -1);
        EXPECT_EQ(report->credit, c.credit);
        EXPECT_EQ(CommentText(report->comment), c.comment);
        EXPECT_EQ(mode->GetAvatarCount(), 0) << "no simulation";
        EXPECT_TRUE(log.Contains(std::string("REMOVING FROM RANKING: nick, -1, comment ") + c.comment));
    }

    // A well-formed value: its four parts, in order.
    MakeMode(true);
    ASSERT_TRUE(mode->AddGame(WideValue("nick,61230,3," + valid)));
    ASSERT_EQ(mode->GetGameCount(), 1);
    EXPECT_EQ(mode->GetGame(0)->nickname, u"nick");
    EXPECT_EQ(mode->GetGame(0)->claimedTime, 61230);
    EXPECT_EQ(mode->GetGame(0)->credit, 3);
    EXPECT_EQ(std::string(mode->GetGame(0)->raceData.GetText()), valid);
}

TEST_F(ValidationModeTest, UnarmedAnInvalidRunIsOnlyLogged)
{
    MakeMode(false);
    LineCapture log;
    ASSERT_TRUE(mode->AddGame(WideValue("nick,61230,4," + RunText(Submitted(1, 3, 61230)))));
    mode->NextGame();
    EXPECT_EQ(TopName(*mode), "StateRaceValidate");
    EXPECT_TRUE(log.Contains("REMOVING FROM RANKING: nick, -1, comment invalid credit"));
}

TEST_F(ValidationModeTest, UnarmedAfterAnInvalidRunTheModeWaitsWithoutUsingACore)
{
    MakeMode(false);
    ASSERT_TRUE(mode->AddGame(WideValue("nick,61230,4," + RunText(Submitted(1, 3, 61230)))));
    mode->NextGame();
    ASSERT_EQ(TopName(*mode), "StateRaceValidate");
    EXPECT_TRUE(mode->IsWaiting());
    system.realSleep = true;
    const double clock = mode->raceClock;
    const IdleLoad load = MeasureIdleLoad(1.0, [&] { mode->Update(0.02); });
    system.realSleep = false;
    std::printf("validation mode waiting for the operator: %.1f %% of a core, %d frames in 1 s\n",
                load.share * 100.0, load.frames);
    EXPECT_LT(load.share, 0.1);
    EXPECT_LE(load.frames, 1000 / ValidationMode::FetchPause + 1);
    EXPECT_EQ(mode->raceClock, clock) << "the race stands";
    EXPECT_EQ(TopName(*mode), "StateRaceValidate");
}

TEST_F(ValidationModeTest, TheVersionHashIsTheBuildsDeveloperVersion)
{
    MakeMode(true);
    EXPECT_EQ(std::string(mode->versionHash.GetText()), Fm3::DeveloperVersionHash);
}

// A track's ranking (tournament -1) or a tournament's runs.
struct ValidationPlace
{
    int tournament;
    std::vector<std::string> parameters;
};

void PrintTo(const ValidationPlace& place, std::ostream* out)
{
    *out << "tournament " << place.tournament;
}

class ValidationPlaceTest : public ValidationServerTest, public ::testing::WithParamInterface<ValidationPlace>
{
};

INSTANTIATE_TEST_SUITE_P(Places, ValidationPlaceTest,
                         ::testing::Values(ValidationPlace{-1, {"track", "weather"}},
                                           ValidationPlace{5, {"tournamentid"}}),
                         [](const ::testing::TestParamInfo<ValidationPlace>& info)
                         { return info.param.tournament < 0 ? "Track" : "Tournament"; });

TEST_P(ValidationPlaceTest, FetchesTheUncheckedRunsAndReportsTheVerdict)
{
    const ValidationPlace& c = GetParam();
    AddRun("Rival", 61230, 3, RunText(Submitted(0, 3, 61230)), c.tournament);
    MakeServerMode(true, c.tournament);
    session->SetParameter(Fm3::String("paidtrack"), Fm3::String("1"));
    mode->EnterFirstState();
    EXPECT_EQ(TopName(*mode), "StateRaceGetGames");

    // The fetch: the login with the mode's version text, no paid track.
    ASSERT_TRUE(WaitFor("setcheckedgame", 1)) << TopName(*mode);
    const Fm3::GameServer::Command login = Sent("authorize")[0];
    EXPECT_EQ(login.Get("nickname"), "Validator");
    EXPECT_EQ(login.Get("versionhash"), Version);
    EXPECT_EQ(login.Get("clientedition"), "demo");
    EXPECT_FALSE(login.Has("paidtrack"));
    const Fm3::GameServer::Command fetch = Sent("getuncheckedgames")[0];
    std::vector<std::string> names;
    for (const auto& parameter : fetch.parameters)
        names.push_back(parameter.first);
    std::vector<std::string> expected = {"maxlevel", "maxrankingpos", "maxquantity"};
    expected.insert(expected.end(), c.parameters.begin(), c.parameters.end());
    EXPECT_EQ(names, expected);
    EXPECT_EQ(fetch.Get("maxlevel"), "1");
    EXPECT_EQ(fetch.Get("maxrankingpos"), "10000");
    EXPECT_EQ(fetch.Get("maxquantity"), "1");

    // The one run (the count after it in the answer is no run) is a
    // training run: its report follows at once, without simulation.
    const Fm3::GameServer::Command report = Sent("setcheckedgame")[0];
    names.clear();
    for (const auto& parameter : report.parameters)
        names.push_back(parameter.first);
    expected = c.parameters;
    expected.insert(expected.end(), {"nick", "level", "credit", "comment"});
    EXPECT_EQ(names, expected);
    EXPECT_EQ(report.Get(c.parameters[0]), c.tournament < 0 ? "7" : "5");
    EXPECT_EQ(report.Get("nick"), "Rival");
    EXPECT_EQ(report.Get("level"), "-1");
    EXPECT_EQ(report.Get("credit"), "3");
    EXPECT_EQ(report.Get("comment"), "invalid racetype");
    // Then the next fetch, which the server answers after recording the
    // verdict.
    ASSERT_TRUE(WaitFor("getuncheckedgames", 2));
    const std::vector<Fm3::GameServer::Run> runs = server.GetRuns();
    ASSERT_EQ(runs.size(), 1u);
    EXPECT_EQ(runs[0].level, -1);
    EXPECT_EQ(runs[0].comment, "invalid racetype");
}

TEST_F(ValidationServerTest, AFailedFetchOrReportIsLoggedAndTheCycleGoesOn)
{
    AddRun("Rival", 61230, 3, RunText(Submitted(0, 3, 61230)));
    MakeServerMode(true);
    LineCapture log;
    // The first fetch fails; the answer to the second one makes the report
    // that follows it fail.
    server.QueueError(Fm3::GameServer::NotAuthorized, "No.");
    int fetchAnswers = 0;
    beforeMode = [&](Fm3::Event* event)
    {
        if (event->IsKindOf(Fm3::SessionEvent::ClassType()) && TopName(*mode) == "StateRaceGetGames" &&
            ++fetchAnswers == 2)
            server.QueueError(Fm3::GameServer::NotAuthorized, "No.");
    };
    mode->EnterFirstState();
    ASSERT_TRUE(Pump([&] { return log.Contains("setcheckedgame failed"); }));
    EXPECT_TRUE(log.Contains("getgames failed"));
    EXPECT_EQ(Sent("setcheckedgame").size(), 1u);
    // The report's failure leads to the next fetch all the same (the
    // second fetch was sent twice: its first batch asked for a session).
    EXPECT_TRUE(WaitFor("getuncheckedgames", 4));
}

namespace ValidationModeTesting
{

// Runs recorded on the short track, recorded once: a qualifying run to the
// finish on the demo's gentle script, and one that steers into the boards
// and falls.
struct RecordedRuns
{
    Fm3::Pointer<RaceData> finished;
    Fm3::Pointer<RaceData> fallen;

    static const RecordedRuns& Get()
    {
        static const RecordedRuns runs = []
        {
            RecordedRuns made;
            made.finished = RecordRun(1, 2, 4711, DemoData::DemoRun::DefaultScript(60.0), 60.0);
            made.fallen = RecordRun(
                1, 2, 4712,
                {{0.0, ScriptAccelerate, 1}, {1.0, ScriptAccelerate, 0}, {1.0, ScriptSteerLeft, 1}}, 30.0);
            return made;
        }();
        return runs;
    }
};

// The re-simulation of a run fetched from the server, on a track's scene.
class ResimulationTest : public ValidationServerTest
{
protected:
    // The mode, checking runs of that race type on the track, fetches the
    // run, re-simulates it in its frames and reports it (when it does): the
    // frames taken.
    int Validate(bool armed, const DemoData::DemoDataSet& track, int raceType)
    {
        MakeServerMode(armed, -1, raceType);
        LoadTrack(*mode, track, "gen");
        mode->EnterFirstState();
        if (!Pump([&] { return TopName(*mode) == "StateRaceValidate"; }))
            return -1;
        resimulated = mode->GetFocusAvatar();
        cameraMode = mode->cameraMode;
        racers = mode->GetAvatarCount();
        int frames = 0;
        while (TopName(*mode) == "StateRaceValidate" && frames < 100)
        {
            mode->Update(0.02);
            ++frames;
        }
        return frames;
    }

    Fm3::Avatar* resimulated = nullptr;
    int cameraMode = -1;
    int racers = 0;
};

class ValidationResimulationTest : public ResimulationTest
{
protected:
    void SetUp() override
    {
        ResimulationTest::SetUp();
        if (HasFatalFailure())
            return;
        // Recorded first: the recording takes the avatar settings away.
        RecordedRuns::Get();
        UseShortTrack(1, "gen");
    }

    // Qualifying runs on the short track.
    int Validate(bool armed) { return ResimulationTest::Validate(armed, ShortTrack(), 1); }
};

} // namespace ValidationModeTesting

TEST_F(ValidationResimulationTest,
       ARecordedRunReachesItsClaimedTimeInTwoSecondFramesAndUnarmedIsStillReported)
{
    const RaceData* run = RecordedRuns::Get().finished;
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->mStatus, RaceData::Finished) << run->mFinalTime;
    AddRun("Anna", run->mFinalTime, 4711, RunText(RecordedRuns::Get().finished));
    const int frames = Validate(false);
    EXPECT_EQ(racers, 1);
    EXPECT_NE(resimulated, nullptr);
    EXPECT_EQ(cameraMode, 1);
    // 2 s of race time a frame: the run ends in the frame that passes its
    // time.
    EXPECT_EQ(frames, run->mFinalTime / 2000 + 1);
    EXPECT_EQ(TopName(*mode), "StateRaceSetChecked");
    ASSERT_TRUE(WaitFor("setcheckedgame", 1));
    const Fm3::GameServer::Command report = Sent("setcheckedgame")[0];
    EXPECT_EQ(report.Get("nick"), "Anna");
    EXPECT_EQ(report.Get("level"), "2");
    EXPECT_EQ(report.Get("credit"), "4711");
    EXPECT_EQ(report.Get("comment"), "finaltime ok");
}

TEST_F(ValidationResimulationTest, ARunThatFallsOffTheCourseIsReportedAsNotReachingTheFinish)
{
    const RaceData* run = RecordedRuns::Get().fallen;
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->mStatus, RaceData::Out) << run->mFinalTime;
    AddRun("Anna", run->mFinalTime, 4712, RunText(RecordedRuns::Get().fallen));
    LineCapture log;
    Validate(true);
    EXPECT_TRUE(log.Contains("REMOVING FROM RANKING: Anna, -1, comment finishline not reached!"));
    ASSERT_TRUE(WaitFor("setcheckedgame", 1));
    const Fm3::GameServer::Command report = Sent("setcheckedgame")[0];
    EXPECT_EQ(report.Get("level"), "-1");
    EXPECT_EQ(report.Get("comment"), "finishline not reached!");
}

namespace ValidationModeTesting
{

// A forgery of the recorded run that every check before the simulation
// passes (the claim matches the run's data): only racing the input again
// shows it.
struct ForgedTimeCase
{
    const char* title;
    std::function<void(RaceData&)> forge;
    const char* comment;
};

class ForgedTimeTest : public ValidationResimulationTest, public ::testing::WithParamInterface<ForgedTimeCase>
{
};

INSTANTIATE_TEST_SUITE_P(
    Forgeries, ForgedTimeTest,
    ::testing::Values(
        ForgedTimeCase{"FinalTimeSlower", [](RaceData& run) { run.mFinalTime += 500; }, "finaltime not equal"},
        ForgedTimeCase{"CheckpointBetter", [](RaceData& run) { run.mCheckpointTimes[1] -= 500; },
                       "checkpointtime not equal"},
        ForgedTimeCase{"CheckpointLeftOut",
                       [](RaceData& run) { run.mCheckpointTimes.Remove(run.mCheckpointTimes.GetQuantity() - 1); },
                       "checkpointtime not equal"}),
    [](const ::testing::TestParamInfo<ForgedTimeCase>& info) { return info.param.title; });

} // namespace ValidationModeTesting

TEST_P(ForgedTimeTest, ARunWhoseTimesDifferFromWhatItsInputGivesIsRemoved)
{
    Fm3::Pointer<RaceData> forged =
        RaceDataText::Decode(Fm3::String(RunText(RecordedRuns::Get().finished).c_str()));
    ASSERT_NE(forged, nullptr);
    ASSERT_GE(forged->mCheckpointTimes.GetQuantity(), 2);
    GetParam().forge(*forged);
    AddRun("Anna", forged->mFinalTime, 4711, RunText(forged));
    LineCapture log;
    Validate(true);
    EXPECT_TRUE(log.Contains(std::string("REMOVING FROM RANKING: Anna, -1, comment ") + GetParam().comment));
    ASSERT_TRUE(WaitFor("setcheckedgame", 1));
    EXPECT_EQ(Sent("setcheckedgame")[0].Get("level"), "-1");
    EXPECT_EQ(Sent("setcheckedgame")[0].Get("comment"), GetParam().comment);
}

namespace ValidationModeTesting
{

// A run of the demo's training pilot on the demo data set's own track as
// the generator writes it, gates included, checked by a mode of the run's
// race type.
struct PilotRunCase
{
    const char* title;
    int raceType;
    // The pilot's swing into the boards makes the skier fall; a training
    // run puts it back on the track, a qualifying run would end there.
    bool swing;
    int faults;
};

class DemoTrackValidationTest : public ResimulationTest, public ::testing::WithParamInterface<PilotRunCase>
{
protected:
    static constexpr int Credit = 4713;

    void SetUp() override
    {
        ResimulationTest::SetUp();
        if (HasFatalFailure())
            return;
        track = DemoTrack();
        ASSERT_NE(track, nullptr);
        // Recorded first: the recording takes the avatar settings away.
        recorded = RecordPilotRun(*track, GetParam().raceType, Weather, Credit, 180.0, GetParam().swing);
        UseTrack(*track, track->track.id, "gen");
    }

    const DemoData::DemoDataSet* track = nullptr;
    Fm3::Pointer<RaceData> recorded;
};

} // namespace ValidationModeTesting

TEST_P(DemoTrackValidationTest, APilotsRunReachesItsClaimedTimeThroughTheGatesAndItsFalls)
{
    const PilotRunCase& c = GetParam();
    // The run: to the finish through the three gates, with the case's falls
    // on the way.
    ASSERT_NE(recorded, nullptr);
    ASSERT_EQ(recorded->mStatus, RaceData::Finished) << recorded->mFinalTime;
    ASSERT_EQ(recorded->mNextGate, 3);
    ASSERT_EQ(recorded->mFaultCount, c.faults);
    ASSERT_EQ(recorded->mCheckpointTimes.GetQuantity(), 4);
    AddRun("Anna", recorded->mFinalTime, Credit, RunText(recorded));

    const int frames = Validate(true, *track, c.raceType);
    EXPECT_EQ(frames, recorded->mFinalTime / 2000 + 1);
    ASSERT_NE(resimulated, nullptr);
    // The re-simulation went the recorded way, not just to the same end.
    const RaceData& again = *resimulated->GetRecord();
    EXPECT_EQ(again.mFaultCount, c.faults);
    ASSERT_EQ(again.mCheckpointTimes.GetQuantity(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(again.mCheckpointTimes[i], recorded->mCheckpointTimes[i]) << "checkpoint " << i + 1;

    EXPECT_EQ(TopName(*mode), "StateRaceSetChecked");
    ASSERT_TRUE(WaitFor("setcheckedgame", 1));
    const Fm3::GameServer::Command report = Sent("setcheckedgame")[0];
    EXPECT_EQ(report.Get("nick"), "Anna");
    EXPECT_EQ(report.Get("level"), "2");
    EXPECT_EQ(report.Get("credit"), std::to_string(Credit));
    EXPECT_EQ(report.Get("comment"), "finaltime ok");
}

INSTANTIATE_TEST_SUITE_P(PilotRuns, DemoTrackValidationTest,
                         ::testing::Values(PilotRunCase{"qualifying", 1, false, 0},
                                           PilotRunCase{"training", 0, true, 1}),
                         [](const ::testing::TestParamInfo<PilotRunCase>& info) { return info.param.title; });
