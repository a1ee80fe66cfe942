// The cash validation mode against the cash platform behind the loopback
// multiplexer: the validator's login, the checks, the re-simulation of a
// run given up, the verdicts and the waits between requests on the
// application's clock.

#include "game/race/cash/CashServerSupport.h"
#include "game/race/validation/ValidationSupport.h"

#include "game/race/validation/StateCashGetGames.h"
#include "game/race/validation/StateCashSetChecked.h"

#include <cstdio>
#include <functional>

using namespace ValidationTesting;

namespace CashValidationTesting
{

// The system's slot of the multiplexer connection, which only a run fills.
class ConnectionSlot : public RaceTesting::RaceSystem
{
public:
    static Fm3::MmxConnectionInterface* Fm3::System::*Slot() { return &ConnectionSlot::mpConnection; }
};

// A cash run of another player that is never simulated, on the cash track
// in the cash weather unless given.
Fm3::Pointer<RaceData> CashRun(int credit, int track = CashMode::CashTrack, int weather = CashMode::CashWeather)
{
    Fm3::Pointer<PlayerData> player(new PlayerData);
    player->mName = u"Rival";
    player->mCarve = 40;
    player->mGrip = 30;
    player->mSpeed = 30;
    Fm3::Pointer<RaceData> run(new RaceData(player, track, weather, CashMode::CashRaceType, credit, 0));
    run->mFinalTime = 41000;
    run->mStatus = RaceData::Finished;
    return run;
}

// A run of the demo skier on the short slope, which stands in for the cash
// track: recorded there, it is labelled with the cash track.
Fm3::Pointer<RaceData> CashTrackRun(int credit, const std::vector<DemoData::ScriptedInput>& script, double seconds)
{
    Fm3::Pointer<RaceData> run = RecordRun(CashMode::CashRaceType, CashMode::CashWeather, credit, script, seconds);
    if (run)
        run->mTrackId = CashMode::CashTrack;
    return run;
}

class CashValidationTest : public ValidationFixture
{
protected:
    void SetUp() override
    {
        ValidationFixture::SetUp();
        if (HasFatalFailure())
            return;
        ASSERT_TRUE(CashTesting::StartBehindMux(server));
        connection = new Fm3::GameConnection();
        connection->SetServer(Fm3::String("127.0.0.1"), server.GetPort(), 0);
        system.*ConnectionSlot::Slot() = connection;
    }

    void TearDown() override
    {
        application.onEvent = nullptr;
        delete application.SetMode(nullptr);
        mode = nullptr;
        connection->Destroy();
        system.*ConnectionSlot::Slot() = nullptr;
        delete connection;
        CashTesting::StopBehindMux(server);
        ValidationFixture::TearDown();
    }

    // The mode on the cash track (the short slope), the application's mode.
    void MakeMode()
    {
        UseShortTrack(CashMode::CashTrack, "cash");
        mode = new OnShortTrack<CashValidationMode>();
        ASSERT_TRUE(mode->Init());
        LoadShortTrack(*mode, "cash");
        application.onEvent = [this](Fm3::Event* event) { mode->OnEvent(event); };
        application.SetMode(mode);
    }

    // The connection's updates until the condition holds; false after ten
    // seconds.
    bool Pump(const std::function<bool()>& condition)
    {
        return RaceTesting::PollUntil([this] { connection->Update(application.GetTime()); }, condition);
    }

    // The requests of that command the platform received.
    std::size_t Requests(const std::string& command)
    {
        std::size_t count = 0;
        for (const auto& line : server.GetPlatform().GetRecord())
            count += !line.empty() && line[0].second == command ? 1 : 0;
        return count;
    }

    std::vector<std::string> Commands()
    {
        std::vector<std::string> commands;
        for (const auto& line : server.GetPlatform().GetRecord())
            commands.push_back(line.empty() ? "" : line[0].second);
        return commands;
    }

    StateCashValidationMode* Top() const
    {
        return dynamic_cast<StateCashValidationMode*>(mode->GetStack()->GetTop());
    }

    Fm3::CashServer server;
    Fm3::GameConnection* connection = nullptr;
    OnShortTrack<CashValidationMode>* mode = nullptr;
};

} // namespace CashValidationTesting

using namespace CashValidationTesting;

namespace CashValidationTesting
{

// A run that does not belong to the game it was raced in, or to the cash
// track and weather.
struct MisplacedRunCase
{
    const char* title;
    Fm3::Pointer<RaceData> (*run)();
    const char* comment;
};

class MisplacedRunTest : public CashValidationTest, public ::testing::WithParamInterface<MisplacedRunCase>
{
};

INSTANTIATE_TEST_SUITE_P(
    Runs, MisplacedRunTest,
    ::testing::Values(MisplacedRunCase{"AnotherCredit", [] { return CashRun(5); }, "invalid credit"},
                      MisplacedRunCase{"AnotherTrack", [] { return CashRun(6, 7); }, "invalid track"},
                      MisplacedRunCase{"AnotherWeather", [] { return CashRun(6, CashMode::CashTrack, 0); },
                                       "invalid weather"}),
    [](const ::testing::TestParamInfo<MisplacedRunCase>& info) { return info.param.title; });

} // namespace CashValidationTesting

TEST_P(MisplacedRunTest, IsInvalidWithoutSimulation)
{
    server.GetPlatform().AddRace({6, RunText(GetParam().run()), 41000});
    MakeMode();
    LineCapture log;
    mode->EnterFirstState();
    EXPECT_EQ(TopName(*mode), "StateCashGetGames");
    ASSERT_TRUE(Pump([&] { return !server.GetPlatform().GetVerdicts().empty(); })) << TopName(*mode);

    const auto record = server.GetPlatform().GetRecord();
    ASSERT_GE(record.size(), 3u);
    EXPECT_EQ(record[0], (Fm3::CashPlatform::Pairs{{"command", "vallogin"},
                                                   {"trackid", std::to_string(CashMode::CashTrack)},
                                                   {"weatherid", std::to_string(CashMode::CashWeather)},
                                                   {"physicsversion", "1"}}));
    EXPECT_EQ(record[1][0].second, "valgetrace");
    const Fm3::CashPlatform::Verdict verdict = server.GetPlatform().GetVerdicts()[0];
    EXPECT_EQ(verdict.hash, 6);
    EXPECT_EQ(verdict.isValid, "0");
    EXPECT_EQ(verdict.comment, GetParam().comment);
    EXPECT_EQ(mode->GetAvatarCount(), 0) << "no simulation";
    EXPECT_TRUE(log.Contains(std::string("REMOVING FROM RANKING: -1, comment ") + GetParam().comment));
    // The next run is asked for with the verdict.
    EXPECT_EQ(Commands()[3], "valgetrace");
}

TEST_F(CashValidationTest, ARunGivenUpBeforeTheFinishIsValidWithTheCommentGaveUp)
{
    const Fm3::Pointer<RaceData> run = CashTrackRun(77, DemoData::DemoRun::DefaultScript(3.0), 3.0);
    ASSERT_NE(run, nullptr);
    ASSERT_EQ(run->mStatus, RaceData::Running);
    server.GetPlatform().AddRace({77, RunText(run), 40000});
    MakeMode();
    LineCapture log;
    mode->EnterFirstState();
    ASSERT_TRUE(Pump([&] { return TopName(*mode) == "StateCashValidate"; })) << TopName(*mode);
    EXPECT_TRUE(log.Contains("testing user: demo"));
    EXPECT_EQ(mode->GetAvatarCount(), 1);
    EXPECT_EQ(mode->cameraMode, 1);
    // 0.1 s of race time a frame, whatever the frame asks for.
    const double clock = mode->raceClock;
    int frames = 0;
    while (TopName(*mode) == "StateCashValidate" && frames < 100)
    {
        mode->Update(0.5);
        ++frames;
    }
    EXPECT_NEAR(mode->raceClock - clock, frames * CashMode::MaxFrameTime, 1e-9);
    EXPECT_GE(frames, run->mFinalTime / 100);
    EXPECT_LE(frames, run->mFinalTime / 100 + 2);
    ASSERT_TRUE(Pump([&] { return !server.GetPlatform().GetVerdicts().empty(); }));
    const Fm3::CashPlatform::Verdict verdict = server.GetPlatform().GetVerdicts()[0];
    EXPECT_EQ(verdict.hash, 77);
    EXPECT_EQ(verdict.isValid, "1");
    EXPECT_EQ(verdict.comment, "gave up");
    for (const std::string& line : log.Lines())
        EXPECT_EQ(line.find("REMOVING FROM RANKING"), std::string::npos) << line;
}

namespace CashValidationTesting
{

// A run raced to the finish, as recorded or with a forged time; the
// verdict the re-simulation gives.
struct FinishedRunCase
{
    const char* title;
    void (*forge)(RaceData&);
    const char* isValid;
    const char* comment;
};

class FinishedRunTest : public CashValidationTest, public ::testing::WithParamInterface<FinishedRunCase>
{
protected:
    // Recorded once, before a test takes the avatar settings.
    static RaceData* Finished()
    {
        static Fm3::Pointer<RaceData> run = CashTrackRun(78, DemoData::DemoRun::DefaultScript(60.0), 60.0);
        return run;
    }
};

INSTANTIATE_TEST_SUITE_P(
    Runs, FinishedRunTest,
    ::testing::Values(FinishedRunCase{"AsRecorded", [](RaceData&) {}, "1", "finaltime ok"},
                      FinishedRunCase{"CheckpointBetter", [](RaceData& run) { run.mCheckpointTimes[0] -= 500; }, "0",
                                      "checkpointtime not equal"},
                      FinishedRunCase{"FinalTimeBetter", [](RaceData& run) { run.mFinalTime -= 10; }, "0",
                                      "finaltime not equal"}),
    [](const ::testing::TestParamInfo<FinishedRunCase>& info) { return info.param.title; });

} // namespace CashValidationTesting

TEST_P(FinishedRunTest, IsJudgedByItsFinalAndCheckpointTimes)
{
    ASSERT_NE(Finished(), nullptr);
    ASSERT_EQ(Finished()->mStatus, RaceData::Finished);
    Fm3::Pointer<RaceData> run = RaceDataText::Decode(Fm3::String(RunText(Finished()).c_str()));
    ASSERT_NE(run, nullptr);
    ASSERT_GE(run->mCheckpointTimes.GetQuantity(), 1);
    GetParam().forge(*run);
    // The platform's best time is the time the run's data claims.
    server.GetPlatform().AddRace({78, RunText(run), run->mFinalTime});
    MakeMode();
    LineCapture log;
    mode->EnterFirstState();
    ASSERT_TRUE(Pump([&] { return TopName(*mode) == "StateCashValidate"; })) << TopName(*mode);
    int frames = 0;
    while (TopName(*mode) == "StateCashValidate" && frames < 1000)
    {
        mode->Update(0.5);
        ++frames;
    }
    ASSERT_TRUE(Pump([&] { return !server.GetPlatform().GetVerdicts().empty(); })) << TopName(*mode);
    const Fm3::CashPlatform::Verdict verdict = server.GetPlatform().GetVerdicts()[0];
    EXPECT_EQ(verdict.hash, 78);
    EXPECT_EQ(verdict.isValid, GetParam().isValid);
    EXPECT_EQ(verdict.comment, GetParam().comment);
    EXPECT_EQ(log.Contains(std::string("REMOVING FROM RANKING: -1, comment ") + GetParam().comment),
              std::string(GetParam().isValid) == "0");
}

TEST_F(CashValidationTest, NothingToValidateAsksAgainEveryFiveSecondsOfApplicationTime)
{
    MakeMode();
    mode->EnterFirstState();
    auto answered = [&] { return Top() && Top()->retryTime != 0; };
    ASSERT_TRUE(Pump(answered));
    EXPECT_EQ(Top()->retryTime, 1005);
    std::vector<double> asked;
    for (double now = 1000.5; now <= 1018.0; now += 0.5)
    {
        application.SetTime(now);
        const std::size_t before = Requests("valgetrace");
        mode->Update(0.02);
        if (Requests("valgetrace") > before || !answered())
        {
            asked.push_back(now);
            ASSERT_TRUE(Pump(answered)) << now;
        }
    }
    // Three answers of 1000 in a row: three more requests, 5 s apart.
    EXPECT_EQ(asked, (std::vector<double>{1005.5, 1010.5, 1015.5}));
    EXPECT_EQ(Requests("valgetrace"), 4u);
    EXPECT_EQ(TopName(*mode), "StateCashGetGames");
}

TEST_F(CashValidationTest, AfterAVerdictWithNothingLeftTheModeWaitsWithoutUsingACore)
{
    // One run to judge (refused at once), then nothing to validate: the mode
    // waits in the reporting state for the time to ask again.
    server.GetPlatform().AddRace({6, RunText(CashRun(5)), 41000});
    MakeMode();
    mode->EnterFirstState();
    auto waiting = [&]
    { return TopName(*mode) == "StateCashSetChecked" && Top() && Top()->retryTime != 0; };
    ASSERT_TRUE(Pump(waiting)) << TopName(*mode);
    system.realSleep = true;
    // The frame loop: the connection's update, the mode's update; the
    // application's clock stays before the retry time.
    const IdleLoad load = MeasureIdleLoad(1.5,
                                          [&]
                                          {
                                              connection->Update(application.GetTime());
                                              mode->Update(0.02);
                                          });
    system.realSleep = false;
    std::printf("cash validation mode waiting for runs: %.1f %% of a core, %d frames in 1.5 s\n",
                load.share * 100.0, load.frames);
    EXPECT_LT(load.share, 0.1);
    EXPECT_LE(load.frames, 1500 / CashValidationMode::WaitPause + 1);
    EXPECT_TRUE(waiting());
    EXPECT_EQ(Requests("valgetrace"), 2u);
}

// An error code of the run request and the retry time it leaves (0 none).
struct CashErrorCase
{
    int code;
    int retry;
};

void PrintTo(const CashErrorCase& c, std::ostream* out)
{
    *out << "code " << c.code;
}

class CashValidationErrorTest : public CashValidationTest, public ::testing::WithParamInterface<CashErrorCase>
{
};

INSTANTIATE_TEST_SUITE_P(Codes, CashValidationErrorTest,
                         ::testing::Values(CashErrorCase{1, 0}, CashErrorCase{100, 0}, CashErrorCase{2, 5},
                                           CashErrorCase{99, 5}),
                         [](const ::testing::TestParamInfo<CashErrorCase>& info)
                         { return "Code" + std::to_string(info.param.code); });

TEST_P(CashValidationErrorTest, ServerErrorsAskAgainAtOnceOtherCodesChangeNothing)
{
    const CashErrorCase& c = GetParam();
    server.GetPlatform().ScriptError("valgetrace", c.code, "scripted");
    MakeMode();
    // The answers of the login and of the run request are handled once
    // the run request is answered: the connection has no batch left.
    mode->EnterFirstState();
    ASSERT_TRUE(Pump([&] { return Requests("valgetrace") == 1 && !connection->GetCurrentBatch(); }));
    auto* waiting = dynamic_cast<StateCashGetGames*>(Top());
    ASSERT_NE(waiting, nullptr);
    EXPECT_EQ(waiting->loggedIn, 1);
    // A server error (2 to 99) moves the retry time from none to 5: the
    // next update asks again.
    EXPECT_EQ(waiting->retryTime, c.retry);
    mode->Update(0.02);
    if (c.retry)
        EXPECT_TRUE(Pump([&] { return Requests("valgetrace") == 2; }));
    else
        EXPECT_EQ(connection->GetCurrentBatch(), nullptr) << "nothing sent";
    EXPECT_EQ(waiting->retryTime, 0);
    EXPECT_EQ(TopName(*mode), "StateCashGetGames");
}

TEST_F(CashValidationTest, AFailedVerdictIsLoggedAndTheNextRunIsAskedForInTheSameBatch)
{
    server.GetPlatform().AddRace({6, RunText(CashRun(5)), 41000});
    server.GetPlatform().AddRace({8, RunText(CashRun(7)), 41000});
    server.GetPlatform().ScriptError("valsetrace", 1, "refused");
    MakeMode();
    LineCapture log;
    mode->EnterFirstState();
    // The first verdict is refused; the request after it gets that run
    // again (the server drops no run it gave out), which is judged, and
    // then the second run.
    ASSERT_TRUE(Pump([&] { return server.GetPlatform().GetVerdicts().size() >= 2; })) << TopName(*mode);
    EXPECT_TRUE(log.Contains("setrace failed"));
    EXPECT_EQ(server.GetPlatform().GetVerdicts()[0].hash, 6);
    EXPECT_EQ(server.GetPlatform().GetVerdicts()[1].hash, 8);
    const std::vector<std::string> commands = Commands();
    ASSERT_GE(commands.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 6),
              (std::vector<std::string>{"vallogin", "valgetrace", "valsetrace", "valgetrace", "valsetrace",
                                        "valgetrace"}));
}
