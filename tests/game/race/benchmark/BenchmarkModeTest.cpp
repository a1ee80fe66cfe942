// The benchmark on an injected frame clock: the frame rate of each level
// against the target (equal fails), the level's settings applied to the
// skiers and the scene, the settings left to the application when a level
// fails or all pass, the five warm-up frames of every measurement, the
// progress HUD, and the end of the program.

#include "game/race/live/run/LiveRunSupport.h"

#include "engine/foundation/geometry/BSplineCurve.h"
#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "engine/gui/element/GuiContainer.h"
#include "engine/gui/widget/GuiGauge.h"
#include "engine/runtime/mode/ModeStack.h"
#include "game/race/benchmark/BenchmarkMode.h"
#include "game/race/benchmark/StateBenchmarkTesting.h"

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

using namespace LiveRunTesting;

namespace BenchmarkModeTesting
{

// A straight curve of 100 m down z.
Fm3::Pointer<Fm3::SegmentedCurvef> SlopeCurve()
{
    constexpr int Points = 5;
    Fm3::Vector3f control[Points];
    for (int i = 0; i < Points; ++i)
        control[i] = Fm3::Vector3f(0.0f, 0.0f, 25.0f * static_cast<float>(i));
    Fm3::Pointer<Fm3::SegmentedCurvef> curve(new Fm3::SegmentedCurvef());
    curve->Build(Fm3::BSplineCurvef(Points, control, 3, false, true), 1.0f);
    return curve;
}

// A skier that notes its rebuilt models and its placing.
class BenchmarkRacer : public FakeRacer
{
public:
    using FakeRacer::FakeRacer;
    void AttachModel(int level) override { journal->push_back(name + " AttachModel " + std::to_string(level)); }
    void Reset(const Fm3::Matrix3f&, const Fm3::Vector3f& position) override
    {
        place = position;
        ++resets;
    }
    int resets = 0;
};

// The benchmark whose skiers are scripted racers.
class TestBenchmarkMode : public BenchmarkMode
{
public:
    TestBenchmarkMode(int target, Journal* journal) : BenchmarkMode(target), journal(journal) {}
    Fm3::Avatar* CreatePlayerSkier(PlayerData* player, int type, int credit, int reference) override
    {
        journal->push_back("CreatePlayerSkier " + SystemDoubles::Narrow(player->mName) + " " +
                           std::to_string(type) + " " + std::to_string(credit) + " " + std::to_string(reference) +
                           " " + std::to_string(player->mCarve));
        auto* racer = new BenchmarkRacer(this, "skier" + std::to_string(GetAvatarCount()), journal);
        AddAvatar(racer);
        return racer;
    }
    Journal* journal;
};

class BenchmarkModeTest : public LiveRunFixture
{
protected:
    void SetUp() override
    {
        LiveRunFixture::SetUp();
        if (HasFatalFailure())
            return;
        host.knownTrack = BenchmarkMode::Track;
        host.track.startPosition = 5000;
    }

    void TearDown() override
    {
        mode.reset();
        LiveRunFixture::TearDown();
    }

    // The benchmark after loading, its scene a straight slope down z.
    void Start(int target)
    {
        mode = std::make_unique<TestBenchmarkMode>(target, &journal);
        mode->trackCurve = SlopeCurve();
        mode->EnterFirstState();
    }

    StateBenchmarkTesting* Testing() const
    {
        return dynamic_cast<StateBenchmarkTesting*>(mode->GetStack()->GetTop());
    }

    // Frames of the clock's frame time (by the level under test) until the
    // program ends; the number of frames.
    int RunToEnd(const std::function<double(int)>& frameTime)
    {
        int frames = 0;
        while (system.quits == 0 && frames < 14 * 200)
        {
            mode->Update(frameTime(mode->level));
            ++frames;
        }
        return frames;
    }

    std::unique_ptr<TestBenchmarkMode> mode;
};

} // namespace BenchmarkModeTesting

using namespace BenchmarkModeTesting;

TEST_F(BenchmarkModeTest, TheLastLevelAboveTheTargetBecomesTheApplicationsQualityAndTheProgramEnds)
{
    struct Case
    {
        const char* what;
        int target;
        std::function<double(int)> frameTime;
        std::vector<int> quality;
        const char* last;
    };
    const Case cases[] = {
        {"a steady 45 fps against 30", 30, [](int) { return 1.0 / 45.0; }, {500, 1, 2, 3, 3, 2},
         "BenchmarkMode: test passed at level 13"},
        {"a rate equal to the target", 32, [](int) { return 1.0 / 32.0; }, {100, 0, 0, 0, 0, 0},
         "BenchmarkMode: test failed at level 0"},
        {"too slow from level 5", 30, [](int level) { return level < 5 ? 1.0 / 32.0 : 1.0 / 16.0; },
         {200, 1, 1, 1, 1, 0}, "BenchmarkMode: test failed at level 5"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        system.quits = 0;
        host.quality.clear();
        LineCapture log;
        Start(c.target);
        RunToEnd(c.frameTime);
        EXPECT_EQ(system.quits, 1);
        EXPECT_EQ(host.quality, c.quality);
        EXPECT_TRUE(log.Contains(c.last));
        EXPECT_TRUE(log.Contains("System::Shutdown() benchmarkmode finished"));
        // The mode is no longer running: its state has left.
        EXPECT_EQ(mode->GetStack()->GetTop(), nullptr);
        mode.reset();
    }
}

TEST_F(BenchmarkModeTest, TwoSkiersSlideFromTheStartAndEachLevelAppliesWhatChanged)
{
    LineCapture log;
    Start(30);
    EXPECT_EQ(journal[0], "LoadPictureScreen gui/benchmark.jpg");
    EXPECT_TRUE(Has("CreatePlayerSkier benchmark 0 0 0 0"));
    ASSERT_EQ(mode->GetAvatarCount(), 2);
    auto* first = static_cast<BenchmarkRacer*>(mode->GetAvatar(0));
    auto* second = static_cast<BenchmarkRacer*>(mode->GetAvatar(1));
    EXPECT_TRUE(first->started);
    EXPECT_TRUE(second->started);
    // 5 m down the straight curve, the second a metre aside and further down.
    EXPECT_NEAR(mode->startPosition.z, 5.0f, 0.01f);
    EXPECT_EQ(first->place, mode->startPosition);
    EXPECT_EQ(second->place, mode->startPosition + Fm3::Vector3f(1.0f, 0.0f, 1.0f));
    const Fm3::Vector3f along = mode->startRotation.GetColumn(2);
    const Fm3::Vector3f up = mode->startRotation.GetColumn(1);
    EXPECT_NEAR(along.z, 1.0f, 1e-5f);
    EXPECT_NEAR(up.y, 1.0f, 1e-5f);
    EXPECT_EQ(mode->GetFocusAvatar(), first);
    EXPECT_EQ(mode->cameraMode, 1);
    EXPECT_EQ(mode->guiDraw, 0);
    EXPECT_EQ(mode->guiDrawHud, 0);

    journal.clear();
    RunToEnd([](int) { return 1.0 / 45.0; });
    // Every level placed the skiers again.
    EXPECT_EQ(first->resets, 14);
    // The shadow at levels 2 and 9, the particles at 4, 6 and 11.
    EXPECT_EQ(journal, (Journal{"skier0 AttachModel 1", "skier1 AttachModel 1", "SetParticleSetting 1",
                                "SetParticleSetting 2", "skier0 AttachModel 2", "skier1 AttachModel 2",
                                "SetParticleSetting 3"}));
    for (const char* line : {"BenchmarkMode: setting polyshadow level 1", "BenchmarkMode: setting eco level to 1",
                             "BenchmarkMode: setting eco level to 2", "BenchmarkMode: setting eco level to 3",
                             "BenchmarkMode: setting particle level to 3"})
        EXPECT_TRUE(log.Contains(line)) << line;
    EXPECT_EQ(mode->particleLevel, 3);
    EXPECT_EQ(mode->GetViewDistance(), 500.0f);
    EXPECT_EQ(mode->level, 14);
}

TEST_F(BenchmarkModeTest, FiveWarmUpFramesOfEveryMeasurementAreNotCountedAndTheHudCountsTheRuns)
{
    Start(1);
    StateBenchmarkTesting* testing = Testing();
    ASSERT_NE(testing, nullptr);
    GuiFrame();
    auto* hud = dynamic_cast<Fm3::GuiContainer*>(testing->mpHud);
    ASSERT_NE(hud, nullptr);
    EXPECT_EQ(DialogText(hud, "performance"), GuiText("startup_performance"));
    EXPECT_EQ(DialogText(hud, "quality"), GuiText("startup_quality"));
    auto* progress = dynamic_cast<Fm3::GuiGauge*>(hud->FindElementByName(Fm3::String("progress")));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->GetValue(), 1.0f);
    EXPECT_TRUE(progress->IsVisible());

    // Long warm-up frames would end the measurement at once if counted.
    mode->PauseRace();
    for (int frame = 0; frame < 5; ++frame)
        mode->Update(10.0);
    EXPECT_EQ(testing->frameCount, 0);
    EXPECT_EQ(testing->measuredTime, 0.0);
    EXPECT_EQ(mode->paused, 1);
    // The first counted frame lets the race run.
    mode->Update(0.5);
    EXPECT_EQ(testing->frameCount, 1);
    EXPECT_EQ(testing->measuredTime, 0.5);
    EXPECT_EQ(mode->paused, 0);
    for (int frame = 0; frame < 3; ++frame)
        mode->Update(0.5);
    EXPECT_EQ(mode->level, 0) << "2.0 s is not yet more than two seconds";
    // 2.5 s for 5 frames: 2 fps, above the target of 1.
    mode->Update(0.5);
    ASSERT_EQ(mode->level, 1);
    ASSERT_EQ(Testing(), testing);
    EXPECT_EQ(testing->runCount, 2);
    EXPECT_EQ(mode->paused, 1);
    GuiFrame();
    hud = dynamic_cast<Fm3::GuiContainer*>(testing->mpHud);
    ASSERT_NE(hud, nullptr);
    progress = dynamic_cast<Fm3::GuiGauge*>(hud->FindElementByName(Fm3::String("progress")));
    ASSERT_NE(progress, nullptr);
    EXPECT_EQ(progress->GetValue(), 2.0f);

    // The next measurement warms up again.
    for (int frame = 0; frame < 5; ++frame)
        mode->Update(10.0);
    EXPECT_EQ(testing->frameCount, 0);
    EXPECT_EQ(testing->measuredTime, 0.0);
    EXPECT_EQ(mode->level, 1);
}

TEST_F(BenchmarkModeTest, TheSceneIsBuiltAtLevelZeroAndTheGuiIsDrawnOnceOverThePictureWhileMeasuring)
{
    host.particleLevel = 3;
    host.sceneryLevel = 3;
    mode = std::make_unique<TestBenchmarkMode>(30, &journal);
    mode->InitScene();
    EXPECT_EQ(host.quality, (std::vector<int>{100, 0, 0, 0, 0, 0}));
    EXPECT_EQ(mode->particleLevel, 0);

    mode->trackCurve = SlopeCurve();
    mode->EnterFirstState();
    journal.clear();
    mode->Draw();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "DrawGui"), 1);
    // After the end nothing is measured any more: the race scene alone.
    mode->Deactivate();
    journal.clear();
    mode->Draw();
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "DrawGui"), 0);
}
