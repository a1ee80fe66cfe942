/*
 * Checks how the game loads, finds and replaces its loading screens, which are looked up by
 * picture name. Both tests start a game through GameStart and go through GetLoadingScreen, where
 * the empty name stands for the menu background. The first relies on the post-start-up having
 * loaded that background, the second swaps in its own renderer and window size before loading
 * further pictures.
 */
#include "game/app/GameHarness.h"

#include "engine/platform/picture/LoadingScreen.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/TextureManager.h"
#include "game/race/app/RaceHost.h"

#include <gtest/gtest.h>

using namespace Fm3;
using namespace GameHarness;

TEST(GameLoadingScreens, TheMenuBackgroundsScreenIsLoadedAtThePostStartupAndServesTheRaces)
{
    GameStart start;
    ASSERT_TRUE(start.StartUp()) << start.Log();
    EXPECT_EQ(start.game->GetLoadingScreen(String()), nullptr);
    ASSERT_TRUE(start.game->PostStartup(*start.commandLine)) << start.Log();

    LoadingScreen* background = start.game->GetLoadingScreen(String());
    ASSERT_NE(background, nullptr);
    EXPECT_STREQ(background->GetName().GetText(), "gui/menubackground.jpg");
    EXPECT_EQ(start.game->GetLoadingScreen(String("gui/menubackground.jpg")), background);
    EXPECT_EQ(RaceHost::Get()->GetLoadingScreen(), background);
    // Cut for the window of 800 x 600 in tiles of 256.
    EXPECT_EQ(background->GetRoot()->GetQuantity(), 4 * 3);
    EXPECT_EQ(start.game->GetLoadingScreen(String("gui/benchmark.jpg")), nullptr);
}

TEST(GameLoadingScreens, EachPictureHasItsScreenAndLoadingAgainReplacesIt)
{
    GameStart start;
    ASSERT_TRUE(start.Start()) << start.Log();
    NullRenderer renderer(new TextureManager());
    start.system.renderer = &renderer;
    // At 1024 x 256 a picture cut in tiles of 256 gives 4 * 1 = 4 slices, the count expected of
    // each screen loaded from here on.
    start.system.width = 1024;
    start.system.height = 256;

    start.game->LoadLoadingScreen(String("gui/benchmark.jpg"));
    LoadingScreen* benchmark = start.game->GetLoadingScreen(String("gui/benchmark.jpg"));
    ASSERT_NE(benchmark, nullptr);
    EXPECT_STREQ(benchmark->GetName().GetText(), "gui/benchmark.jpg");
    EXPECT_EQ(benchmark->GetRoot()->GetQuantity(), 4);
    // Prepared: its slices are registered with the renderer's texture manager.
    EXPECT_EQ(renderer.GetTextureManager()->GetEntrySlotCount(), 4);
    LoadingScreen* background = start.game->GetLoadingScreen(String());
    EXPECT_NE(background, benchmark);

    // The empty name and the background's name are the same screen: both
    // replace it.
    for (const char* name : {"", "gui/menubackground.jpg"})
    {
        SCOPED_TRACE(name);
        // Holding the old root keeps it alive over the reload, so the new root can't reuse its
        // address and the comparison below stays meaningful.
        Pointer<Node> before = start.game->GetLoadingScreen(String())->GetRoot();
        start.game->LoadLoadingScreen(String(name));
        LoadingScreen* now = start.game->GetLoadingScreen(String());
        ASSERT_NE(now, nullptr);
        EXPECT_NE(now->GetRoot(), before.Get());
        EXPECT_EQ(now->GetRoot()->GetQuantity(), 4);
        EXPECT_EQ(start.game->GetLoadingScreen(String("gui/benchmark.jpg")), benchmark);
    }
    // The renderer is destroyed before start, being declared after it, so the game has to end
    // while the renderer still exists and the system must then drop its pointer.
    start.EndGame();
    start.system.renderer = nullptr;
}
