// Loading a race: the track's files on the worker thread, the scene built,
// the first state entered; the loading screen with the profile's hint shown
// meanwhile and hidden after; a failed file ends the run.

#include "game/race/RaceTestSupport.h"

#include "engine/foundation/LineCapture.h"
#include "engine/platform/picture/LoadingScreen.h"
#include "engine/runtime/mode/ModeStack.h"
#include "engine/runtime/system/TaskManager.h"
#include "engine/services/image/SlicedFileImageDefinition.h"
#include "game/race/states/StateRaceBadPerformance.h"
#include "game/race/states/StateRaceLoading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <thread>

using namespace RaceTesting;

namespace
{

// The loading state runs here over scene files held in memory as a map from path to content. A
// test fills in the host's track data, calls Init, which derives the file names, then Activate,
// which enters the loading state, and then Update frame by frame. The shared journal shows how far
// the run came, from the avatar textures to EnterFirstState. Loading goes through a task manager
// where the system has one and happens at once otherwise. Activated modes are deactivated before
// the test ends.
class StateRaceLoadingTest : public ::testing::Test, public RaceFixtureBase
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(started);
        // The name forms the paths: "tra" leads to scene/tra/tra, its _cam file and the sky box.
        // Track and model names carry no extension; .fmof is added for loading, so the map's keys
        // include it.
        host.track.name = Fm3::String("tra");
        host.ecoModels = {"scene/eco/trees"};
        for (const char* file : {"scene/tra/tra.fmof", "scene/tra/tra_cam.fmof", "scene/tra/sbox.fmof",
                                 "scene/eco/trees.fmof"})
            files->files[file] = SaveNodes("part");
    }

    // The loading screen with its animation and a GUI for its hints.
    void MakeLoadingScreen()
    {
        // The animation finds its frames by node name, loading_ani_0_shape to
        // loading_ani_11_shape, which gives the twelve frames asserted below.
        std::vector<std::string> frames;
        for (int i = 0; i < 12; ++i)
            frames.push_back("loading_ani_" + std::to_string(i) + "_shape");
        files->files["gui/loading.fmof"] = SaveNodes("loading", frames);
        gui = new SystemDoubles::JournalGuiSystem(&deletions);
        gui->hud = reinterpret_cast<Fm3::GuiElement*>(&hudToken);
        // The key is the hint's number, so this text appears only if the stored hint 2 is advanced
        // to 3.
        gui->texts["hint3"] = u"Lean forward";
        system.SetGuiSystem(gui);
        Fm3::Pointer<Fm3::SlicedFileImageDefinition> back(
            new Fm3::SlicedFileImageDefinition(Fm3::String("back.png"), Fm3::String(), 1024, 768));
        screen = std::make_unique<Fm3::LoadingScreen>(back, Fm3::String("loading"), Fm3::String("gui"), 1.0f);
        ASSERT_EQ(screen->GetFrameCount(), 12);
        // The host gets a plain pointer while the fixture keeps ownership.
        host.loadingScreen = screen.get();
    }

    // Frames until the first state was entered (limit + 1 when it was not).
    int RunUntilEntered(TestRaceMode& mode, int limit)
    {
        for (int frame = 1; frame <= limit; ++frame)
        {
            mode.Update(0.02);
            if (std::find(journal.begin(), journal.end(), "EnterFirstState") != journal.end())
                return frame;
            // The pause gives the worker thread time to read; without it the frame limit could run
            // out before the files are there.
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // One more than the limit, so that the callers' EXPECT_LE fails on a run that never got
        // there.
        return limit + 1;
    }

    SystemDoubles::JournalGuiSystem* gui = nullptr;
    // A member rather than a local, because the GUI system keeps its address after
    // MakeLoadingScreen has returned.
    int hudToken = 0;
    std::unique_ptr<Fm3::LoadingScreen> screen;
};

} // namespace

TEST_F(StateRaceLoadingTest, LoadsTheTrackWaitsForItThenBuildsTheSceneAndEntersTheFirstState)
{
    // A worker that has not started yet keeps the loaders waiting.
    auto* tasks = new Fm3::TaskManager;
    // Adopted before the mode is activated, so that the loaders queue on this worker instead of
    // loading at once.
    system.AdoptTaskManager(tasks);
    TestRaceMode mode(&journal);
    ASSERT_TRUE(mode.Init(7, 0, 0));
    EXPECT_EQ(mode.sceneFile, Fm3::String("scene/tra/tra"));
    EXPECT_EQ(mode.skyboxFile, Fm3::String("scene/tra/sbox"));
    mode.Activate();
    auto* loading = static_cast<StateRaceLoading*>(mode.GetStack()->GetTop());
    ASSERT_TRUE(mode.IsTopState(&StateRaceLoading::ClassType()));

    // However many frames pass, the level stays at 2 while the worker stands still, and the scene
    // must not be built.
    for (int frame = 0; frame < 10; ++frame)
        mode.Update(0.02);
    EXPECT_EQ(loading->GetLoadLevel(), 2);
    EXPECT_EQ(journal, (Journal{"LoadAvatarTextures"}));
    // One loader per file: the scene, its _cam file, the sky box and the single eco model.
    EXPECT_EQ(loading->GetLoaderCount(), 4);

    ASSERT_TRUE(tasks->Start());
    EXPECT_LE(RunUntilEntered(mode, 5000), 5000);
    // Comparing the whole journal checks the order and also that no step ran twice.
    EXPECT_EQ(journal, (Journal{"LoadAvatarTextures", "LoadSkierScene", "InitScene", "EnterFirstState"}));
    std::vector<std::string> wanted = {"scene/tra/tra.fmof", "scene/tra/tra_cam.fmof", "scene/tra/sbox.fmof",
                                       "scene/eco/trees.fmof"};
    // The files are searched for one by one, so the order in which they were loaded does not
    // matter.
    for (const std::string& file : wanted)
        EXPECT_NE(std::find(files->loads.begin(), files->loads.end(), file), files->loads.end()) << file;
    mode.Deactivate();
}

TEST_F(StateRaceLoadingTest, ShowsTheLoadingScreenWithTheNextHintAndHidesItOnLeaving)
{
    MakeLoadingScreen();
    host.hint = 2;
    application.SetTime(13.5);
    TestRaceMode mode(&journal);
    ASSERT_TRUE(mode.Init(7, 0, 0));
    mode.Activate();
    // The hint after the profile's is shown and stored back.
    EXPECT_EQ(host.hint, 3);
    EXPECT_NE(std::find(journal.begin(), journal.end(), "SetHint 3"), journal.end());
    EXPECT_NE(screen->GetHintDialog(), nullptr);
    EXPECT_EQ(screen->GetHint(), u"Lean forward");
    EXPECT_FALSE(screen->IsAnimationHidden());

    // The animation runs on the application's time.
    mode.Update(0.02);
    // One frame per second, wrapping after twelve: 13.5 gives 13 - 12 = 1, and 16.2 gives 16 - 12
    // = 4. The 0.02 passed to Update has no part in it.
    EXPECT_EQ(screen->GetFrameIndex(), 1);
    application.SetTime(16.2);
    mode.Update(0.02);
    EXPECT_EQ(screen->GetFrameIndex(), 4);

    // Entering itself again keeps the screen; leaving for another state hides it.
    mode.SetState(&StateRaceLoading::ClassType());
    EXPECT_FALSE(screen->IsAnimationHidden());
    mode.SetState(&StateRaceBadPerformance::ClassType());
    EXPECT_TRUE(screen->IsAnimationHidden());
    EXPECT_EQ(screen->GetHintDialog(), nullptr);
    mode.Deactivate();
    // The screen is destroyed with the fixture's own members, before its base classes, so the host
    // must let go of the pointer first.
    host.loadingScreen = nullptr;
}

TEST_F(StateRaceLoadingTest, WithoutAScreenTheHintsAreSkipped)
{
    host.hint = 2;
    TestRaceMode mode(&journal);
    ASSERT_TRUE(mode.Init(7, 0, 0));
    mode.Activate();
    EXPECT_EQ(host.hint, 2);
    // rfind with position 0 tests for a prefix, so a SetHint with whatever number would be
    // counted.
    EXPECT_EQ(std::count_if(journal.begin(), journal.end(), [](const std::string& line) { return line.rfind("SetHint", 0) == 0; }), 0);
    // Without a worker the files load at once and the run goes on.
    EXPECT_LE(RunUntilEntered(mode, 20), 20);
    mode.Deactivate();
}

TEST_F(StateRaceLoadingTest, AFailedLoaderEndsTheRun)
{
    // The file is found but its content cannot be read, so the loader fails on the data, not on a
    // missing path.
    files->files["scene/tra/tra_cam.fmof"] = "Frost Magic Object File 1.05 and then nothing sensible";
    TestRaceMode mode(&journal);
    ASSERT_TRUE(mode.Init(7, 0, 0));
    mode.Activate();
    for (int frame = 0; frame < 4; ++frame)
        mode.Update(0.02);
    EXPECT_EQ(system.quits, 1);
    EXPECT_EQ(std::string(system.GetPendingError().GetText()), "could not load race mode scenes");
    mode.Deactivate();
}

// A race the player started goes back to the menu with the message instead,
// once, without building a scene from what is missing.
TEST_F(StateRaceLoadingTest, AFailedLoaderOfAPlayersRaceReturnsToTheMenuWithAMessage)
{
    class PlayersRaceMode : public TestRaceMode
    {
    public:
        using TestRaceMode::TestRaceMode;
        // The base mode answers a failed load by quitting with an error, as the test above shows;
        // this override takes the way to the menu instead.
        void LoadingFailed() override { ReturnToMenuAfterFailedLoading(); }
    };
    files->files["scene/tra/sbox.fmof"] = "Frost Magic Object File 1.05 and then nothing sensible";
    PlayersRaceMode mode(&journal);
    ASSERT_TRUE(mode.Init(7, 0, 0));
    mode.Activate();
    LineCapture log;
    // The frames go on after the failure, so a message sent again or a scene built late would show
    // in the counts below.
    for (int frame = 0; frame < 8; ++frame)
        mode.Update(0.02);
    EXPECT_EQ(system.quits, 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "SwitchToMenuWithMessage message_track_load_failed"),
              1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "InitScene"), 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "EnterFirstState"), 0);
    EXPECT_TRUE(log.Contains("could not load the track tra, back to the menu"));
    mode.Deactivate();
}

TEST_F(StateRaceLoadingTest, AnUnknownTrackIsRefused)
{
    TestRaceMode mode(&journal);
    // The host knows track 7 only; for any other number Init returns false, and the same mode can
    // be initialised again afterwards.
    EXPECT_FALSE(mode.Init(8, 0, 0));
    host.track.checkpoints.Append(300);
    host.track.checkpoints.Append(900);
    host.track.qualifyArea = Fm3::String("qualify");
    host.track.tournamentArea = Fm3::String("tournament");
    // The second argument becomes the weather. With 2 as the third, the tournament area is chosen
    // although a qualifying area is set too.
    ASSERT_TRUE(mode.Init(7, 4, 2));
    EXPECT_EQ(mode.trackArea, Fm3::String("tournament"));
    EXPECT_EQ(mode.weather, 4);
    EXPECT_EQ(mode.checkpointDistances.GetQuantity(), 2);
    EXPECT_EQ(mode.modelFiles.GetQuantity(), 1);
}
