/*
 * Checks what the game object hands out once the harness has started it: loading screens looked up
 * by picture name, the flag picture of an edition, and the channel of the menu music.
 * Configuration is put in place before the start, and the tests then compare what the getters
 * return. Several checks compare addresses rather than contents, since what matters there is
 * whether an object was kept or replaced.
 */
#include "game/app/GameHarness.h"

#include "engine/platform/picture/LoadingScreen.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/TextureManager.h"
#include "engine/services/sound/Channel2d.h"
#include "engine/services/sound/Sample.h"
#include "game/race/app/RaceHost.h"

#include <gtest/gtest.h>

#include <fstream>

using namespace Fm3;
using namespace GameHarness;

TEST(GameLoadingScreens, TheMenuBackgroundsScreenIsLoadedAtThePostStartupAndServesTheRaces)
{
    GameStart start;
    ASSERT_TRUE(start.StartUp()) << start.Log();
    // StartUp alone loads no background, so the lookup by the empty name gives null until
    // PostStartup has run.
    EXPECT_EQ(start.game->GetLoadingScreen(String()), nullptr);
    ASSERT_TRUE(start.game->PostStartup(*start.commandLine)) << start.Log();

    LoadingScreen* background = start.game->GetLoadingScreen(String());
    ASSERT_NE(background, nullptr);
    EXPECT_STREQ(background->GetName().GetText(), "gui/menubackground.jpg");
    EXPECT_EQ(start.game->GetLoadingScreen(String("gui/menubackground.jpg")), background);
    // The race side asks through the RaceHost interface and must get the very same object, not a
    // second copy of the screen.
    EXPECT_EQ(RaceHost::Get()->GetLoadingScreen(), background);
    // Cut for the window of 800 x 600 in tiles of 256.
    EXPECT_EQ(background->GetRoot()->GetQuantity(), 4 * 3);
    // A picture nobody loaded has no screen: the lookup answers null and does not fall back to the
    // background.
    EXPECT_EQ(start.game->GetLoadingScreen(String("gui/benchmark.jpg")), nullptr);
}

TEST(GameLoadingScreens, EachPictureHasItsScreenAndLoadingAgainReplacesIt)
{
    GameStart start;
    ASSERT_TRUE(start.Start()) << start.Log();
    NullRenderer renderer(new TextureManager());
    start.system.renderer = &renderer;
    // The size is an exact multiple of the 256 tile, 4 columns by 1 row, so each screen loaded
    // from here on has 4 slices. The 800 x 600 window rounds up instead: 3.1 columns become 4 and
    // 2.3 rows become 3.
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
        // The Pointer keeps the old root alive across the reload. Otherwise the new root could be
        // allocated at the freed address and the comparison below would fail by chance.
        Pointer<Node> before = start.game->GetLoadingScreen(String())->GetRoot();
        start.game->LoadLoadingScreen(String(name));
        LoadingScreen* now = start.game->GetLoadingScreen(String());
        ASSERT_NE(now, nullptr);
        EXPECT_NE(now->GetRoot(), before.Get());
        EXPECT_EQ(now->GetRoot()->GetQuantity(), 4);
        // Replacing the background must leave the other picture's screen alone, down to its
        // address.
        EXPECT_EQ(start.game->GetLoadingScreen(String("gui/benchmark.jpg")), benchmark);
    }
    // The game ends while the renderer is still attached. The system's pointer is cleared
    // afterwards, because the renderer is a local declared after the harness and so is destroyed
    // before it.
    start.EndGame();
    start.system.renderer = nullptr;
}

// A race's HUD asks for a racer's flag each time its layout changes: the
// answer is kept, but only for the edition and configuration it was read for.
TEST(GameFlagSource, EachEditionHasItsOwnFlagAndAnEditionThatIsNotThereHasNone)
{
    // The demo's edition and a copy of it with another id and flag.
    TiXmlDocument document;
    document.Parse(DemoAppConfig().c_str());
    TiXmlElement* editions = document.RootElement()->FirstChildElement("editions");
    ASSERT_NE(editions, nullptr);
    TiXmlElement second(*editions->FirstChildElement("edition"));
    // The attributes are changed before the insertion because InsertEndChild stores a copy: later
    // changes to this local element would not reach the document.
    second.SetAttribute("id", "second");
    second.SetAttribute("flagsource", "gui/flags/second.png");
    editions->InsertEndChild(second);
    TiXmlPrinter printer;
    document.Accept(&printer);

    GameStart start;
    start.fileIO->files["AppConfig.xml"] = printer.CStr();
    ASSERT_TRUE(start.Start()) << start.Log();
    // The order exercises the kept answer: a repeat, a change of edition, a missing edition asked
    // twice, then a return to both known ones. An answer kept under the wrong edition would show
    // up as the previous row's flag or as a null.
    const std::pair<const char*, const char*> asked[] = {
        {"demo", "gui/flags/demo.png"},
        {"demo", "gui/flags/demo.png"},
        {"second", "gui/flags/second.png"},
        {"missing", nullptr},
        {"missing", nullptr},
        {"demo", "gui/flags/demo.png"},
        {"second", "gui/flags/second.png"},
    };
    for (const auto& [edition, flag] : asked)
    {
        SCOPED_TRACE(edition);
        const String* source = start.game->GetFlagSource(String(edition));
        EXPECT_EQ(source != nullptr, flag != nullptr);
        // Both sides are tested so that a wrong null is reported by the check above instead of
        // crashing here.
        if (flag && source)
        {
            EXPECT_STREQ(source->GetText(), flag);
        }
    }
}

namespace
{

// The demo configuration whose edition names music tracks.
std::string ConfigWithMusic(const std::string& tracks)
{
    // Any music element the demo configuration has is taken out first, so the tracks given are the
    // only ones.
    std::string text = DemoAppConfigWithout({"music"});
    const std::size_t avatar = text.find("<avatar");
    // The music element goes in right behind the avatar element: the search finds the first "/>"
    // after "<avatar" and the 2 steps over those two characters. This needs an avatar element that
    // closes itself.
    text.insert(text.find("/>", avatar) + 2, "<music>" + tracks + "</music>");
    return text;
}

} // namespace

TEST(GameMenuMusic, TheMenuTrackLoopsAtTheActiveProfilesMusicVolumeAndIsMadeOnce)
{
    struct Case
    {
        const char* title;
        const char* tracks;
        const char* expectedFile; // null: no music
    };
    const Case cases[] = {
        {"the menu track",
         R"(<track id="race" file="sound/race.ogg"/><track id="menu" file="sound/menu.ogg"/>)",
         "sound/menu.ogg"},
        {"no menu track", R"(<track id="race" file="sound/race.ogg"/>)", nullptr},
        {"a menu track without file", R"(<track id="menu" file=""/>)", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        GameStart start;
        start.fileIO->files["AppConfig.xml"] = ConfigWithMusic(c.tracks);
        // The stream is a temporary, so the file is written and closed at the end of this
        // statement, before the start. The active profile is the second one: a volume of 0.25
        // shows that the active attribute was followed, not the order.
        std::ofstream("ProfileConfig.xml") << "<profiles active=\"Ann\"><profile id=\"Bob\"/><profile "
                                              "id=\"Ann\"><sound music=\"0.25\"/></profile></profiles>";
        ASSERT_TRUE(start.Start()) << start.Log();
        EXPECT_EQ(start.game->GetMenuMusic(), nullptr);
        start.game->StartMenuMusic();
        Channel2d* music = start.game->GetMenuMusic();
        // A missing menu track and one with an empty file name end alike: StartMenuMusic leaves
        // the channel null.
        if (!c.expectedFile)
        {
            EXPECT_EQ(music, nullptr);
            continue;
        }
        ASSERT_NE(music, nullptr);
        auto* sample = dynamic_cast<Sample*>(music->GetSource());
        ASSERT_NE(sample, nullptr);
        EXPECT_STREQ(sample->fileName.GetText(), c.expectedFile);
        EXPECT_EQ(music->GetRenderer(), start.system.sound);
        EXPECT_TRUE(music->loop);
        EXPECT_EQ(music->timeout, -1.0);
        // The volume is not applied at once but left as a pending slide of zero seconds towards
        // the profile's value.
        EXPECT_TRUE(music->volumeSlide.pending);
        EXPECT_EQ(music->volumeSlide.seconds, 0.0);
        EXPECT_FLOAT_EQ(static_cast<float>(music->volumeSlide.to), 0.25f);
        // Not played yet: the menu mode does that.
        EXPECT_EQ(music->request, Channel::RequestNone);

        // Made once: a second start keeps the channel and its state.
        music->request = Channel::RequestPlay;
        // Bob has no music volume of his own in the file. If the second start made the channel
        // anew or set its volume again, the request or the slide's target could change.
        start.game->SetActiveProfile(String("Bob"));
        start.game->StartMenuMusic();
        EXPECT_EQ(start.game->GetMenuMusic(), music);
        EXPECT_EQ(music->request, Channel::RequestPlay);
        EXPECT_FLOAT_EQ(static_cast<float>(music->volumeSlide.to), 0.25f);
    }
}

// The replay of a race plays the menu track and stops it as it ends.
TEST(GameMenuMusic, TheRaceModesPlayAndStopTheMenuTrack)
{
    GameStart start;
    start.fileIO->files["AppConfig.xml"] = ConfigWithMusic(R"(<track id="menu" file="sound/menu.ogg"/>)");
    ASSERT_TRUE(start.Start()) << start.Log();
    // The calls go through the RaceHost interface, as a race mode makes them, while the channel is
    // read from the game.
    RaceHost* host = start.game.get();
    // Without the channel there is nothing to play.
    host->PlayMenuMusic(true);
    start.game->StartMenuMusic();
    Channel2d* music = start.game->GetMenuMusic();
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(music->request, Channel::RequestNone);
    host->PlayMenuMusic(true);
    EXPECT_EQ(music->request, Channel::RequestPlay);
    host->PlayMenuMusic(false);
    EXPECT_EQ(music->request, Channel::RequestStop);
}
