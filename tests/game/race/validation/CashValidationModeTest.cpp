// The cash validation mode against the cash platform behind the loopback
// multiplexer: the validator's login, the checks, the re-simulation of a
// run given up, the verdicts and the waits between requests on the
// application's clock.

#include "game/race/cash/CashServerSupport.h"
#include "game/race/validation/ValidationSupport.h"

#include "game/race/validation/StateCashGetGames.h"
#include "game/race/validation/StateCashSetChecked.h"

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

// A cash run of another player that is never simulated.
Fm3::Pointer<RaceData> CashRun(int credit)
{
    Fm3::Pointer<PlayerData> player(new PlayerData);
    player->mName = u"Rival";
    player->mCarve = 40;
    player->mGrip = 30;
    player->mSpeed = 30;
    Fm3::Pointer<RaceData> run(
        new RaceData(player, CashMode::CashTrack, CashMode::CashWeather, CashMode::CashRaceType, credit, 0));
    run->mFinalTime = 41000;
    run->mStatus = RaceData::Finished;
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

TEST_F(CashValidationTest, ARunWhoseCreditIsNotTheGameHashIsInvalidWithoutSimulation)
{
    server.GetPlatform().AddRace({6, RunText(CashRun(5)), 41000});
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
    EXPECT_EQ(verdict.comment, "invalid credit");
    EXPECT_EQ(mode->GetAvatarCount(), 0) << "no simulation";
    EXPECT_TRUE(log.Contains("REMOVING FROM RANKING: -1, comment invalid credit"));
    // The next run is asked for with the verdict.
    EXPECT_EQ(Commands()[3], "valgetrace");
}

TEST_F(CashValidationTest, ARunGivenUpBeforeTheFinishIsValidWithTheCommentGaveUp)
{
    const Fm3::Pointer<RaceData> run = RecordRun(CashMode::CashRaceType, CashMode::CashWeather, 77,
                                                 DemoData::DemoRun::DefaultScript(3.0), 3.0);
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
    // The first verdict is refused; the second run came with it and is
    // judged in turn.
    ASSERT_TRUE(Pump([&] { return !server.GetPlatform().GetVerdicts().empty(); })) << TopName(*mode);
    EXPECT_TRUE(log.Contains("setrace failed"));
    EXPECT_EQ(server.GetPlatform().GetVerdicts()[0].hash, 8);
    const std::vector<std::string> commands = Commands();
    ASSERT_GE(commands.size(), 6u);
    EXPECT_EQ(std::vector<std::string>(commands.begin(), commands.begin() + 6),
              (std::vector<std::string>{"vallogin", "valgetrace", "valsetrace", "valgetrace", "valsetrace",
                                        "valgetrace"}));
}
