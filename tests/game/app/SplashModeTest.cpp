/*
 * Drives the splash mode update by update in a started game and checks which pictures it shows,
 * how their opacity changes and when the menu takes over. Each SplashRun starts the game on a demo
 * configuration with chosen texture replacement groups and then moves time on only through
 * Frame(), so the results depend on the number and length of the frames. The first update goes to
 * the init state and the second to loading; the fading time of the first picture starts at 0 with
 * the third. What is on the screen is read from the splash mode's current picture, its picture
 * count and the colours of the first slice.
 */
#include "game/app/SplashMode.h"
#include "game/app/StateSplashModeFading.h"

#include "game/app/GameHarness.h"

#include "engine/foundation/math/ColorRGBA.h"
#include "engine/platform/picture/PictureLayer.h"
#include "engine/runtime/event/KeyEvent.h"
#include "engine/runtime/event/MouseEvent.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/graph/Spatial.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/TextureManager.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace Fm3;
using namespace GameHarness;

namespace SplashModeTesting
{

// The recording parts, but with the real splash mode.
class SplashParts : public RecordingParts
{
public:
    using RecordingParts::RecordingParts;
    Fm3::Mode* CreateSplashMode() override { return new SplashMode(); }
};

// The demo configuration with the given replacement groups in place of its
// own texture replacements.
std::string ConfigWithGroups(const std::string& groups)
{
    std::string text = DemoAppConfigWithout({"texturereplacements"});
    const std::string end = "</tracks>";
    // The demo text must contain the closing tag of the tracks, because the insert position is
    // counted from it. With no groups an empty texturereplacements element is still written, which
    // serves as the case without rules.
    text.insert(text.find(end) + end.size(), "<texturereplacements>" + groups + "</texturereplacements>");
    return text;
}

// The game started on the configuration, its splash mode active, drawing
// on a renderer of 800 x 600 that registers the pictures' slices.
class SplashRun
{
public:
    explicit SplashRun(const std::string& groups) : renderer(new TextureManager())
    {
        // The raw pointer is taken before the move, so that start.parts can go on pointing to the
        // parts once the game owns them.
        auto parts = std::make_unique<SplashParts>(&start.journal);
        start.parts = parts.get();
        start.game->SetParts(std::move(parts));
        // The configuration and the renderer have to be in place before Start(), since the tests
        // expect the splash mode to be active as soon as it returns.
        start.fileIO->files["AppConfig.xml"] = ConfigWithGroups(groups);
        start.system.renderer = &renderer;
        started = start.Start();
        // Null if the game was given another kind of splash mode; SplashActive() is then false, so
        // tests that ask for it first stop before they use the pointer.
        splash = dynamic_cast<SplashMode*>(start.game->GetSplashMode());
    }
    ~SplashRun()
    {
        // The game has to end while the renderer still exists. The renderer is declared after
        // start and is therefore destroyed before it, so the pointer to it is cleared for the time
        // in which only start is left.
        start.EndGame();
        start.system.renderer = nullptr;
    }

    bool SplashActive() const { return splash && start.game->GetMode() == splash; }
    bool MenuActive() const
    {
        // Without the null check, a game with neither an active mode nor a menu mode would count
        // as showing the menu.
        return start.game->GetMode() != nullptr && start.game->GetMode() == start.game->GetMenuMode();
    }

    // One frame of the active mode.
    void Frame(double seconds) { start.game->GetMode()->Update(seconds); }

    // The opacity of the current picture's first slice; -1 without one.
    float Opacity() const
    {
        PictureLayer* picture = splash->GetPicture();
        if (!picture || picture->GetRoot()->GetQuantity() == 0)
            return -1.0f;
        // One slice stands for the whole picture here. The -1 for a missing picture, effect or
        // colour lies outside the range of an opacity, so it cannot be mistaken for a fully
        // transparent 0.
        Spatial* tile = picture->GetRoot()->GetChild(0);
        Effect* effect = tile->GetEffectCount() > 0 ? tile->GetEffect(0) : nullptr;
        ColorRGBAArray* colours = effect ? effect->GetColorRGBAs() : nullptr;
        return colours && colours->GetQuantity() > 0 ? colours->GetData()[0].a : -1.0f;
    }

    // Frames of the given length until the menu opens (at most limit): the
    // file of each picture shown, in order.
    std::vector<std::string> PicturesUntilTheMenu(double seconds, int limit = 200)
    {
        std::vector<std::string> shown;
        for (int i = 0; i < limit && SplashActive(); ++i)
        {
            // The update may itself open the menu, which frees the picture, so the mode is asked
            // again before the picture is read. A picture stays for many frames but is noted once:
            // only when the splash mode's count has passed the number of names noted so far.
            Frame(seconds);
            if (SplashActive() && splash->GetPicture() && splash->GetPictureCount() > static_cast<int>(shown.size()))
                shown.push_back(splash->GetPicture()->GetName().GetText());
        }
        return shown;
    }

    GameStart start;
    NullRenderer renderer;
    bool started = false;
    SplashMode* splash = nullptr;
};

constexpr const char* FirstAndSecond = R"(<replacementgroup edition="demo">)"
                                       R"(<texture id="splash1" imagefilename="gui/one.jpg"/>)"
                                       R"(<texture id="splash2" imagefilename="gui/two.jpg"/>)"
                                       R"(</replacementgroup>)";

} // namespace SplashModeTesting

using namespace SplashModeTesting;

// The demo configuration accepts groups marked "demo" or "dem" as well as groups without an
// edition, but not "other". A group bound to a weather is left out even when that weather is 0, so
// 0 does not mean "no condition".
TEST(SplashMode, ThePicturesAreTheEditionsRulesByExactNameUntilTheFirstNumberWithout)
{
    struct Case
    {
        const char* title;
        const char* groups;
        std::vector<std::string> shown;
    };
    const Case cases[] = {
        {"the first and the second", FirstAndSecond, {"gui/one.jpg", "gui/two.jpg"}},
        {"the first and the third: only the first",
         R"(<replacementgroup><texture id="splash1" imagefilename="gui/one.jpg"/>)"
         R"(<texture id="splash3" imagefilename="gui/three.jpg"/></replacementgroup>)",
         {"gui/one.jpg"}},
        {"a name in another letter case is not found",
         R"(<replacementgroup><texture id="Splash1" imagefilename="gui/one.jpg"/></replacementgroup>)",
         {}},
        {"the last of two rules of the name",
         R"(<replacementgroup><texture id="splash1" imagefilename="gui/one.jpg"/></replacementgroup>)"
         R"(<replacementgroup edition="dem"><texture id="splash1" imagefilename="gui/two.jpg"/>)"
         R"(</replacementgroup>)",
         {"gui/two.jpg"}},
        {"groups of another edition, of a track or of a weather do not count",
         R"(<replacementgroup edition="other"><texture id="splash1" imagefilename="gui/one.jpg"/>)"
         R"(</replacementgroup><replacementgroup track="Dev"><texture id="splash1" imagefilename="a.jpg"/>)"
         R"(</replacementgroup><replacementgroup weather="4"><texture id="splash1" imagefilename="b.jpg"/>)"
         R"(</replacementgroup><replacementgroup weather="0"><texture id="splash1" imagefilename="c.jpg"/>)"
         R"(</replacementgroup>)",
         {}},
        {"no rules", "", {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        SplashRun run(c.groups);
        ASSERT_TRUE(run.started) << run.start.Log();
        // The default initial mode.
        ASSERT_TRUE(run.SplashActive());
        // At 0.5 s a frame, the first picture takes eight updates: one to load it and seven for t
        // = 0 to 3. Two pictures therefore stay far below the limit of 200 frames.
        EXPECT_EQ(run.PicturesUntilTheMenu(0.5), c.shown);
        EXPECT_TRUE(run.MenuActive());
        // Leaving freed the picture.
        EXPECT_EQ(run.splash->GetPicture(), nullptr);
    }
}

TEST(SplashMode, WithoutAFirstPictureTheMenuOpensAtTheLoadingStatesUpdate)
{
    SplashRun run("");
    ASSERT_TRUE(run.started) << run.start.Log();
    run.Frame(0.5); // the init state hands over to loading
    EXPECT_TRUE(run.SplashActive());
    run.Frame(0.5);
    EXPECT_TRUE(run.MenuActive());
    // The count goes up only for a picture that was loaded, so the failed search for the first one
    // leaves it at 0.
    EXPECT_EQ(run.splash->GetPictureCount(), 0);
}

TEST(SplashMode, EachPictureFadesInStaysAndFadesOutOverThreeSeconds)
{
    SplashRun run(FirstAndSecond);
    ASSERT_TRUE(run.started) << run.start.Log();
    // The menu background's slices are there already.
    const int slicesBefore = run.renderer.GetTextureManager()->GetEntrySlotCount();
    run.Frame(0.5); // init
    run.Frame(0.5); // loading
    // A long first fading frame (as after a long load) is not counted.
    run.Frame(5.0);
    ASSERT_NE(run.splash->GetPicture(), nullptr);
    EXPECT_EQ(run.splash->GetPictureCount(), 1);
    EXPECT_STREQ(run.splash->GetPicture()->GetName().GetText(), "gui/one.jpg");
    // Over the whole window of 800 x 600 in slices of 256, registered with
    // the renderer's texture manager.
    EXPECT_EQ(run.splash->GetPicture()->GetRoot()->GetQuantity(), 4 * 3);
    EXPECT_EQ(run.renderer.GetTextureManager()->GetEntrySlotCount() - slicesBefore, 4 * 3);

    // The opacities at t = 0, 0.5, 1, 1.5, 2 and 2.5. Each fade lasts 0.7 s: at 0.5 the picture
    // has reached 0.5 / 0.7, and at 2.5 there is again 0.5 s left of the 3.
    const float expected[] = {0.0f, 0.5f / 0.7f, 1.0f, 1.0f, 1.0f, 0.5f / 0.7f};
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE("frame " + std::to_string(i));
        if (i > 0)
            run.Frame(0.5);
        ASSERT_TRUE(run.SplashActive());
        EXPECT_EQ(run.splash->GetPictureCount(), 1);
        EXPECT_NEAR(run.Opacity(), expected[i], 1e-5);
    }
    // Kept to show by its address that the frame reaching t = 3 still has the same picture and not
    // a newly loaded one.
    PictureLayer* first = run.splash->GetPicture();
    // t = 3: the opacity stays; the next update loads the next picture.
    run.Frame(0.5);
    EXPECT_EQ(run.splash->GetPicture(), first);
    EXPECT_NEAR(run.Opacity(), 0.5f / 0.7f, 1e-5);
    run.Frame(0.5);
    ASSERT_NE(run.splash->GetPicture(), nullptr);
    EXPECT_EQ(run.splash->GetPictureCount(), 2);
    EXPECT_STREQ(run.splash->GetPicture()->GetName().GetText(), "gui/two.jpg");
    EXPECT_EQ(run.Opacity(), 0.0f);
}

TEST(SplashMode, TheOpacityFollowsTheFadesBoundaries)
{
    struct Case
    {
        double t;
        float opacity;
    };
    // The fade in ends at 0.7 and the fade out begins at 3 - 0.7 = 2.3, both with full opacity.
    // Halfway through each, at 0.35 and 2.65, it is 0.5.
    const Case cases[] = {{0.0, 0.0f},  {0.35, 0.5f}, {0.7, 1.0f},  {1.5, 1.0f},
                          {2.29, 1.0f}, {2.3, 1.0f},  {2.65, 0.5f}, {2.999, 0.001f / 0.7f}};
    for (const Case& c : cases)
        EXPECT_NEAR(StateSplashModeFading::Opacity(c.t), c.opacity, 1e-4) << c.t;
}

TEST(SplashMode, AKeyOpensTheMenuAtOnceAndOtherEventsDoNot)
{
    // Both the press and the release of a key have to open the menu.
    for (int state : {1, 0})
    {
        SCOPED_TRACE(state ? "pressed" : "released");
        SplashRun run(FirstAndSecond);
        ASSERT_TRUE(run.started) << run.start.Log();
        run.Frame(0.5);
        run.Frame(0.5);
        run.Frame(0.5);
        // The third update set t to 0, so this one gives 0.2 / 0.7, about 0.29: the key arrives in
        // the middle of the fade in.
        run.Frame(0.2);
        ASSERT_TRUE(run.SplashActive());
        ASSERT_GT(run.Opacity(), 0.0f);
        ASSERT_LT(run.Opacity(), 1.0f);

        MouseEvent moved(10.0f, 20.0f);
        run.start.game->OnEvent(&moved);
        EXPECT_TRUE(run.SplashActive());

        KeyEvent key(0, 12, u'a', state, MouseEvent(0.0f, 0.0f));
        run.start.game->OnEvent(&key);
        EXPECT_TRUE(run.MenuActive());
        EXPECT_EQ(run.splash->GetPicture(), nullptr);

        // Shown again, the sequence starts over at the first picture.
        run.start.game->SetMode(run.splash);
        // Entering the mode again sets the count back at once, before any update. Init and loading
        // then run anew, so the picture is there after two frames.
        EXPECT_EQ(run.splash->GetPictureCount(), 0);
        run.Frame(0.5);
        run.Frame(0.5);
        ASSERT_NE(run.splash->GetPicture(), nullptr);
        EXPECT_STREQ(run.splash->GetPicture()->GetName().GetText(), "gui/one.jpg");
        EXPECT_EQ(run.splash->GetPictureCount(), 1);
    }
}
