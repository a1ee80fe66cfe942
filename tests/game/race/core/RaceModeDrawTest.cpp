// Drawing: sky, scene and GUI in their statistics sections, the background
// colour once, and nothing but the loading screen and the GUI while loading.

#include "game/race/RaceTestSupport.h"

#include "engine/foundation/log/StatisticsSectionTimer.h"
#include "engine/services/image/SlicedFileImageDefinition.h"
#include "engine/platform/picture/LoadingScreen.h"
#include "engine/runtime/debug/DebugCamera.h"
#include "engine/scene/camera/ParallelCamera.h"
#include "game/race/states/StateRaceLoading.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace RaceTesting;

namespace
{

// Drawing is checked through two logs: renderer.calls holds the renderer calls with their
// arguments, and the journal shows when the GUI is drawn.
class RaceModeDrawTest : public ::testing::Test, public RaceFixtureBase
{
protected:
    void SetUp() override { ASSERT_TRUE(started); }

    // The renderer's calls without their arguments.
    std::vector<std::string> CallNames() const
    {
        // Cuts each call at its opening bracket, so "SetBackgroundColor(0.25,0.5,1)" becomes
        // "SetBackgroundColor".
        std::vector<std::string> names;
        for (const std::string& call : renderer.calls)
            names.push_back(call.substr(0, call.find('(')));
        return names;
    }
    static bool Has(const std::vector<std::string>& names, const char* name)
    {
        return std::find(names.begin(), names.end(), name) != names.end();
    }
};

} // namespace

// Draws the same mode three times, taking something away each time, so the order of the blocks
// matters: the second draw relies on the colour having been set by the first.
TEST_F(RaceModeDrawTest, DrawsSkySceneAndGuiInTheirSections)
{
    TestRaceMode mode(&journal);
    FakeRacer* racer = mode.AddRacer("a");
    // The focus racer supplies the camera; without one, and with no panorama camera, the scene is
    // skipped, as the last block shows.
    mode.SetFocusAvatar(racer);
    mode.sceneRoot = new Fm3::Node;
    mode.mpSkybox = new Fm3::Node;
    mode.backgroundColor = Fm3::ColorRGB(0.25f, 0.5f, 1.0f);

    mode.Draw();
    const std::vector<std::string> first = CallNames();
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(renderer.calls.front(), "SetBackgroundColor(0.25,0.5,1)");
    EXPECT_TRUE(Has(first, "SetCamera"));
    // The sky, then the depth and stencil buffers cleared for the scene.
    const auto at = [&](const char* name) { return std::find(first.begin(), first.end(), name) - first.begin(); };
    EXPECT_LT(at("SetCamera"), at("ClearZBuffer"));
    EXPECT_LT(at("ClearZBuffer"), at("ClearStencilBuffer"));
    EXPECT_LT(at("ClearStencilBuffer"), at("EndScene"));
    // Clearing all buffers would also wipe the sky that has just been drawn.
    EXPECT_FALSE(Has(first, "ClearBuffers"));
    EXPECT_EQ(journal, (Journal{"DrawGui"}));
    // The camera is back under the scene root.
    EXPECT_EQ(racer->mainCamera->GetParent(), mode.sceneRoot.Get());
    // The leading line break lets a name on the first line match like the others. With the break
    // before and the comma after it, "scene" matches a whole section name and not a part of one.
    const std::string sections = std::string("\n") + mode.GetStatistics()->Print().GetText();
    for (const char* name : {"skybox", "scene", "guidraw"})
        EXPECT_NE(sections.find(std::string("\n") + name + ","), std::string::npos) << name << " in " << sections;

    // The background colour only once; without a skybox all buffers are
    // cleared; without either GUI byte no GUI.
    renderer.calls.clear();
    journal.clear();
    mode.mpSkybox = nullptr;
    mode.guiDraw = 0;
    mode.guiDrawHud = 0;
    mode.Draw();
    const std::vector<std::string> second = CallNames();
    EXPECT_FALSE(Has(second, "SetBackgroundColor"));
    EXPECT_TRUE(Has(second, "ClearBuffers"));
    EXPECT_TRUE(journal.empty());

    // No camera (no focus racer, no panorama camera): no scene, but the GUI.
    renderer.calls.clear();
    // One of the two GUI bytes is enough for the GUI to be drawn; guiDraw is still 0.
    mode.guiDrawHud = 1;
    mode.SetFocusAvatar(nullptr);
    mode.Draw();
    EXPECT_FALSE(Has(CallNames(), "SetCamera"));
    EXPECT_EQ(journal, (Journal{"DrawGui"}));
}

TEST_F(RaceModeDrawTest, WhileLoadingOnlyTheLoadingScreenAndTheGuiAreDrawnAndNothingSteps)
{
    Fm3::Pointer<Fm3::SlicedFileImageDefinition> back(
        new Fm3::SlicedFileImageDefinition(Fm3::String("back.png"), Fm3::String(), 1024, 768));
    Fm3::LoadingScreen screen(back, Fm3::String("loading"), Fm3::String("gui"), 1.0f);
    // The host gets a plain pointer to a local object, so it is set back to null at the end,
    // before the screen is destroyed.
    host.loadingScreen = &screen;

    TestRaceMode mode(&journal);
    FakeRacer* racer = mode.AddRacer("a");
    // Gives the racer steps to take, so that a count of 0 after the update shows that loading held
    // them back.
    racer->stepsNeeded = 3;
    mode.SetFocusAvatar(racer);
    mode.sceneRoot = new Fm3::Node;
    mode.Activate();
    ASSERT_TRUE(mode.IsTopState(&StateRaceLoading::ClassType()));
    // Drops what activation logged, leaving the entries of the update and the draw.
    journal.clear();

    mode.Update(0.03);
    EXPECT_EQ(racer->stepsTaken, 0);
    EXPECT_EQ(racer->updatedAt, -1.0);
    EXPECT_EQ(mode.loading, 1);

    renderer.calls.clear();
    mode.Draw();
    const std::vector<std::string> names = CallNames();
    // The loading screen's own camera, nothing of the race.
    ASSERT_TRUE(Has(names, "SetCamera"));
    // The renderer's log writes the camera as an address, which tells the loading screen's camera
    // from any camera of the race.
    char expected[64];
    std::snprintf(expected, sizeof expected, "SetCamera(%p)", static_cast<void*>(screen.GetCamera()));
    EXPECT_NE(std::find(renderer.calls.begin(), renderer.calls.end(), std::string(expected)), renderer.calls.end())
        << renderer.calls.front();
    EXPECT_FALSE(Has(names, "SetBackgroundColor"));
    EXPECT_FALSE(Has(names, "ClearZBuffer"));
    EXPECT_FALSE(Has(names, "ClearBuffers"));
    // A search, not a comparison of the whole journal, so other entries do no harm.
    EXPECT_NE(std::find(journal.begin(), journal.end(), "DrawGui"), journal.end());
    // The mode leaves its loading state while the host still has the loading screen.
    mode.Deactivate();
    host.loadingScreen = nullptr;
}

// Modes 0 to 2 select one of the racer's own cameras, mode 3 the debug camera with or without a
// focus racer, and mode 4 none. In mode 1 without a focus racer the panorama camera steps in.
TEST_F(RaceModeDrawTest, TheCameraModeChoosesTheFocusRacersCamera)
{
    TestRaceMode mode(&journal);
    FakeRacer* racer = mode.AddRacer("a");
    racer->place = Fm3::Vector3f(1.0f, 2.0f, 3.0f);
    mode.mpPanoramaCamera = new Fm3::PerspectiveCamera;
    mode.mpDebugCamera = new Fm3::DebugCamera(0.3f, 500.0f);
    struct CameraCase
    {
        int cameraMode;
        bool focus;
        Fm3::Camera* camera;
        // Whether the view position is the racer's place; if not, zero is expected. This holds for
        // the main camera of mode 1.
        bool viewPosition;
    };
    const CameraCase cases[] = {
        {0, true, racer->secondaryCamera, false},
        {1, true, racer->mainCamera, true},
        {2, true, racer->thirdCamera, false},
        {3, true, mode.mpDebugCamera->GetCamera(), false},
        {4, true, nullptr, false},
        {1, false, mode.mpPanoramaCamera, false},
        {3, false, mode.mpDebugCamera->GetCamera(), false},
    };
    for (const CameraCase& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.cameraMode) + (c.focus ? " with focus" : " without focus"));
        mode.cameraMode = c.cameraMode;
        mode.SetFocusAvatar(c.focus ? racer : nullptr);
        // Starts at a value no case expects, so a call that left it untouched would fail.
        Fm3::Vector3f view(9.0f, 9.0f, 9.0f);
        EXPECT_EQ(mode.GetActiveCamera(view).Get(), c.camera);
        EXPECT_EQ(view, c.viewPosition ? racer->place : Fm3::Vector3f(0.0f, 0.0f, 0.0f));
    }
}
