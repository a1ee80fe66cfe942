// The game as the race modes' host: what it answers from the edition's
// configuration, the graphics options and the active profile.

#include "game/app/GameHarness.h"
#include "GccStringWarnings.h"
#include "game/terrain/eco/EcoTestSupport.h"

#include "engine/gui/dialog/GuiDialog.h"
#include "engine/gui/dialog/GuiHUD.h"
#include "engine/gui/system/GuiSystem.h"
#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/services/sound/Channel2d.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"
#include "game/race/app/RaceHost.h"
#include "game/race/core/EcoGroupSetup.h"
#include "game/race/core/RaceMode.h"
#include "tools/demodata/track/TrackSceneBuilder.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <map>
#include <vector>

using namespace Fm3;
using namespace GameHarness;

namespace
{

// The demo edition with music, a finish sound and eco systems; track 1
// "gen" with both shadow colours, 2 "bare" without any, 3 "broken" without
// checkpoints.
std::string HostConfig()
{
    // These five sections are asked to be left out because the inserts below bring their own, with
    // the exact entries the tests expect.
    std::string text =
        DemoAppConfigWithout({"music", "sound", "ecosystems", "texturereplacements", "uvreplacements"});
    // The music and the sound go in just before the closing tag, so they become children of the
    // edition. Were the tag absent, find would give npos and insert would throw, so a changed demo
    // configuration cannot pass unnoticed.
    text.insert(text.find("</edition>"), R"(<music><track id="gen" file="music/gen.ogg"/>
  <track id="race" file="music/race.ogg"/></music>
<sound><adiedi file="finish.wav"/></sound>
)");
    // Neither track has a shadow colour, and track 3 has no checkpoint list either, which is what
    // makes GetTrack refuse it while track 2 is answered.
    text.insert(text.find("</tracks>"),
                R"(<track id="2" name="bare" startposition="1000" benchmarkposition="2000"
  trackareaqualify="q.png" trackareatournament="t.png"><checkpoints><checkpoint id="1" position="80"/></checkpoints>
</track>
<track id="3" name="broken" startposition="1000" benchmarkposition="2000" trackareaqualify="q.png"
  trackareatournament="t.png"/>
)");
    // Each eco entry tries one filter. Track "ge" is expected to match "gen" but not "bare", so a
    // part of the name is enough. The edition "other" never matches the demo, and the last entry
    // has no filter and serves both tracks. "nocount" lacks its mincount, and "crowd" names no
    // attach group, for which the answer is "root". rfind takes the last closing tag, the one of
    // the whole document.
    text.insert(text.rfind("</appconfig>"), R"(<ecosystems>
  <eco track="ge"><system id="trees" type="billboards" mincount="10" maxcount="15" tmpinstancearea="1.5"
      modelfile="scene/eco/trees" map="trees.png" mapmesh="terrainMapShape" attach_to_group="forest">
    <group name="a"/><group name="b"/></system>
    <system id="nocount" type="simple" maxcount="3" tmpinstancearea="1" modelfile="scene/eco/none"
      map="none.png" mapmesh="terrainMapShape"><group name="c"/></system></eco>
  <eco edition="other"><system id="elsewhere" type="simple" mincount="1" maxcount="2" tmpinstancearea="1"
      modelfile="scene/eco/elsewhere" map="e.png" mapmesh="terrainMapShape"/></eco>
  <eco><system id="crowd" type="compounds" mincount="2" maxcount="4" tmpinstancearea="2"
      modelfile="scene/eco/crowd" map="crowd.png" mapmesh="terrainMapShape"><group name="d"/><note/>
    </system></eco>
</ecosystems>
<texturereplacements>
  <replacementgroup edition="demo" track="gen" weather="4"><texture id="snow" imagefilename="snow_storm.dds"/>
  </replacementgroup>
  <replacementgroup track="bare"><texture id="snow" imagefilename="snow_bare.dds"/></replacementgroup>
</texturereplacements>
<uvreplacements>
  <replacementgroup weather="4"><mesh id="banner" from="uvStorm" to="uvBase"/></replacementgroup>
</uvreplacements>
)");
    return text;
}

// The profile file: "Ann" active with her own settings, "Bob" beside her.
const char* const HostProfiles = R"(<profiles active="Ann">
  <profile id="Bob"><sound music="0.1" avatar="0.1"/></profile>
  <profile id="Ann"><player hint="4"/><sound music="0.6" avatar="0.3"/><keyboard camera="46"/>
    <selected videofocus="2" videocamera="3"/><ghost show="0"/></profile>
</profiles>)";

// Gives a colour as text, so that one string comparison covers all four channels. Four decimals
// hide float noise yet keep neighbouring byte values apart, a step being 1/255 or about 0.0039: 40
// gives 0.1569 and 41 gives 0.1608.
std::string Colour(const ColorRGBA& colour)
{
    char text[64];
    std::snprintf(text, sizeof text, "%.4f %.4f %.4f %.4f", static_cast<double>(colour.r),
                  static_cast<double>(colour.g), static_cast<double>(colour.b),
                  static_cast<double>(colour.a));
    return text;
}

// Puts a whole track answer into one string. The name is set beforehand, so a refused track reads
// "none unchanged" and proves that GetTrack left the caller's name alone when it returned false.
std::string TrackText(RaceHost& host, int trackId)
{
    RaceHost::Track track;
    track.name = String("unchanged");
    if (!host.GetTrack(trackId, track))
        return "none " + std::string(track.name.GetText());
    std::string text = std::string(track.name.GetText()) + " " + std::to_string(track.startPosition) + " " +
                       std::to_string(track.benchmarkPosition) + " " + track.qualifyArea.GetText() + " " +
                       track.tournamentArea.GetText() + " [";
    // The blank goes before each position but the first, so a single checkpoint reads "[80]".
    for (int i = 0; i < track.checkpoints.GetQuantity(); ++i)
        text += (i ? " " : "") + std::to_string(track.checkpoints[i]);
    return text + "]";
}

// Lists the systems the host answers for a track. The vector starts with one entry called
// "before", and its survival at the front shows that GetEcoSystems appends to the list and does
// not clear it.
std::string EcoText(RaceHost& host, int trackId)
{
    std::vector<RaceHost::EcoSystemSetting> systems(1);
    systems[0].id = String("before");
    host.GetEcoSystems(trackId, systems);
    std::string text;
    for (const RaceHost::EcoSystemSetting& s : systems)
    {
        text += std::string(text.empty() ? "" : "; ") + s.id.GetText();
        // The entry put in by hand has nothing but its id, so its other fields are not printed.
        if (s.id == String("before"))
            continue;
        text += std::string(" ") + s.type.GetText() + " " + std::to_string(s.minCount) + "-" +
                std::to_string(s.maxCount) + " " + s.modelFile.GetText() + " " + s.map.GetText() + " " +
                s.mapMesh.GetText() + " " + s.attachGroup.GetText() + " groups";
        // Every group in HostConfig has a name. One without it would make Attribute return null,
        // which must not be added to a std::string.
        for (TiXmlElement* group : s.groups)
            text += std::string(" ") + group->Attribute("name");
    }
    return text;
}

// The same check as EcoText for the plain file list: "before" must stay in front, and for an
// unknown track it must be the only entry left.
std::string ModelFiles(RaceHost& host, int trackId)
{
    Array<String> files;
    files.Append(String("before"));
    host.GetEcoModelFiles(trackId, files);
    std::string text;
    for (int i = 0; i < files.GetQuantity(); ++i)
    {
        FM_STRING_CONCAT_BEGIN
        text += (i ? " " : "") + std::string(files[i].GetText());
        FM_STRING_CONCAT_END
    }
    return text;
}

// The colour starts as a quarter grey that no track uses. If the host returned true without
// writing it, the text would read 0.2500 four times and the comparison would fail.
std::string ShadowText(RaceHost& host, int trackId, bool snowfall)
{
    ColorRGBA colour(0.25f, 0.25f, 0.25f, 0.25f);
    return host.GetSkierShadowColor(trackId, snowfall, colour) ? Colour(colour) : "none";
}

} // namespace

// One started game answers a table of questions, each turned into text by a lambda. Rows run from
// top to bottom and share the game, so a row that writes a setting leaves it changed for the later
// ones. The hint and the video focus written there are looked up again in the saved profile file
// at the end.
TEST(GameRaceHost, TheGameAnswersTheRaceModesFromTheEditionTheOptionsAndTheProfile)
{
    GameStart start;
    start.fileIO->files["AppConfig.xml"] = HostConfig();
    // Unlike the configuration, which is served from memory, this is a real file in the working
    // directory. The temporary stream closes at the end of the statement, so the text is complete
    // on disk before Start runs.
    std::ofstream("ProfileConfig.xml") << HostProfiles;
    ASSERT_TRUE(start.Start()) << start.Log();
    RaceHost* host = RaceHost::Get();
    // The host the race modes find through RaceHost::Get is the game object itself, seen through
    // its base class.
    ASSERT_EQ(host, static_cast<RaceHost*>(start.game.get()));

    struct Case
    {
        const char* what;
        std::function<std::string()> answer;
        std::string expected;
        // A line the answer logs, when it should.
        const char* logged;
    };
    // The lambdas capture by reference and run only in the loop below, so host and start must stay
    // alive until then.
    const Case cases[] = {
        {"track", [&] { return TrackText(*host, 1); }, "gen 5000 5000 area_qualify.png area_tournament.png [150 300 450 760]", nullptr},
        {"track without shadows", [&] { return TrackText(*host, 2); }, "bare 1000 2000 q.png t.png [80]",
         nullptr},
        {"track without checkpoints", [&] { return TrackText(*host, 3); }, "none unchanged",
         "missing checkpoints for track broken"},
        {"missing track", [&] { return TrackText(*host, 99); }, "none unchanged", nullptr},
        // The edition and track filters pick the systems; one lacking a
        // required count is reported and left out, a stray child of one is
        // reported and its groups still count.
        {"eco systems", [&] { return EcoText(*host, 1); },
         "before; trees billboards 10-15 scene/eco/trees trees.png terrainMapShape forest groups a b; "
         "crowd compounds 2-4 scene/eco/crowd crowd.png terrainMapShape root groups d",
         "mincount"},
        {"eco systems of another track", [&] { return EcoText(*host, 2); },
         "before; crowd compounds 2-4 scene/eco/crowd crowd.png terrainMapShape root groups d", "note"},
        {"eco systems of a missing track", [&] { return EcoText(*host, 99); }, "before", nullptr},
        {"eco models", [&] { return ModelFiles(*host, 1); }, "before scene/eco/trees scene/eco/crowd",
         nullptr},
        {"eco models of a missing track", [&] { return ModelFiles(*host, 99); }, "before", nullptr},
        {"music of the track", [&] { return std::string(host->GetMusicFile(1).GetText()); }, "music/gen.ogg",
         nullptr},
        {"music of a track without its own", [&] { return std::string(host->GetMusicFile(2).GetText()); },
         "music/race.ogg", nullptr},
        {"finish sound", [&] { return std::string(host->GetSoundFile().GetText()); }, "finish.wav", nullptr},
        {"edition", [&] { return std::string(host->GetEditionName().GetText()); }, "demo", nullptr},
        // The demo track's shadows are (40, 40, 60, 128) and (60, 60, 80, 96).
        {"sunny shadow", [&] { return ShadowText(*host, 1, false); }, "0.1569 0.1569 0.2353 0.5020", nullptr},
        {"snowfall shadow", [&] { return ShadowText(*host, 1, true); }, "0.2353 0.2353 0.3137 0.3765",
         nullptr},
        {"track without shadows", [&] { return ShadowText(*host, 2, false); }, "none",
         "missing shadowmapping for track 2"},
        {"missing track's shadow", [&] { return ShadowText(*host, 99, true); }, "none", nullptr},
        // The demo's option defaults: viewdist 300, particles 2, scenery 1.
        {"view distance", [&] { return std::to_string(host->GetViewDistanceMetres()); }, "300.000000",
         nullptr},
        {"particles", [&] { return std::to_string(host->GetParticleLevel()); }, "2", nullptr},
        {"scenery", [&] { return std::to_string(host->GetSceneryLevel()); }, "1", nullptr},
        // The active profile's, not the other's.
        {"music volume", [&] { return std::to_string(host->GetMusicVolume()); }, "0.600000", nullptr},
        {"avatar volume", [&] { return std::to_string(host->GetAvatarVolume()); }, "0.300000", nullptr},
        {"camera key", [&] { return std::to_string(host->GetKeyCamera()); }, "46", nullptr},
        {"hint",
         [&]
         {
             // Ann's file says 4. The row writes 5 and reads it back, hence "4 5".
             const int before = host->GetHint();
             host->SetHint(5);
             return std::to_string(before) + " " + std::to_string(host->GetHint());
         },
         "4 5", nullptr},
        {"video focus",
         [&]
         {
             // Starts from Ann's 2 and leaves 1, the value expected in the saved file further
             // down.
             const int before = host->GetVideoFocus();
             host->SetVideoFocus(1);
             return std::to_string(before) + " " + std::to_string(host->GetVideoFocus());
         },
         "2 1", nullptr},
        {"video camera", [&] { return std::to_string(host->GetVideoCamera()); }, "3", nullptr},
        // Hidden in the active profile; shown in one that does not say.
        {"ghosts shown",
         [&]
         {
             // Ann has show="0" and Bob has no ghost element, so the pair reads "0 1". Ann is made
             // active again afterwards, so that the switch does not outlast the row.
             const std::string active = std::to_string(host->GetShowGhosts());
             EXPECT_TRUE(start.game->SetActiveProfile(String("Bob")));
             const std::string other = std::to_string(host->GetShowGhosts());
             EXPECT_TRUE(start.game->SetActiveProfile(String("Ann")));
             return active + " " + other;
         },
         "0 1", nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Remembers where the log ends before the question is asked. The search below starts
        // there, so a message from the start-up or from an earlier row cannot satisfy this one.
        const std::size_t before = start.Log().size();
        EXPECT_EQ(c.answer(), c.expected);
        // A row with null here makes no claim about the log, so an unexpected message does not
        // fail it.
        if (c.logged)
        {
            EXPECT_NE(start.Log().find(c.logged, before), std::string::npos) << start.Log().substr(before);
        }
    }

    // The settings written go to the active profile's file.
    start.EndGame();
    // Read after EndGame, when the game can no longer change the file.
    std::ifstream saved("ProfileConfig.xml");
    const std::string text((std::istreambuf_iterator<char>(saved)), std::istreambuf_iterator<char>());
    // Both searches below start at Ann's id, so nothing written before her entry can match. Bob
    // stands first in HostProfiles.
    const std::size_t ann = text.find("id=\"Ann\"");
    ASSERT_NE(ann, std::string::npos) << text;
    EXPECT_NE(text.find("hint=\"5\"", ann), std::string::npos) << text;
    EXPECT_NE(text.find("videofocus=\"1\"", ann), std::string::npos) << text;
}

// Cuts three options out of the demo configuration and checks what the host makes of each gap. The
// missing view distance is stored as -1 but answered as 1000 metres, while the particle and
// scenery levels hand the -1 on to the caller.
TEST(GameRaceHost, MissingGraphicsOptionsGiveTheDefaultDistanceAndNoSceneryOrParticles)
{
    GameStart start;
    std::string config = DemoAppConfig();
    for (const char* id : {"viewdist", "scenery", "particles"})
    {
        // The closing quote is part of the search text, so an id that merely begins with the same
        // letters is not taken.
        const std::string attribute = std::string("<attribute id=\"") + id + "\"";
        const std::size_t at = config.find(attribute);
        ASSERT_NE(at, std::string::npos);
        const std::size_t closed = config.find('>', at);
        // Finds the end of the element in either form. If a slash stands before the first '>', the
        // element closes itself and ends there. Otherwise it ends behind its closing tag, and 12
        // is the length of "</attribute>".
        const std::size_t end = config[closed - 1] == '/' ? closed + 1 : config.find("</attribute>", at) + 12;
        config.erase(at, end - at);
    }
    start.fileIO->files["AppConfig.xml"] = config;
    ASSERT_TRUE(start.Start()) << start.Log();
    ASSERT_EQ(start.game->mGraphicsOptions.viewdist, -1);
    RaceHost* host = RaceHost::Get();
    EXPECT_FLOAT_EQ(host->GetViewDistanceMetres(), 1000.0f);
    EXPECT_EQ(host->GetParticleLevel(), -1);
    EXPECT_EQ(host->GetSceneryLevel(), -1);
}

// Applies the configured replacements to a small scene and looks at two results: the image file of
// a bound texture, and whether the banner's two texture coordinate slots have come to hold the
// same array.
TEST(GameRaceHost, SceneReplacementsAreTheEditionsForTheWeatherAndTrack)
{
    struct Case
    {
        const char* what;
        int weather;
        const char* track;
        const char* image;
        bool uvShared;
    };
    // The texture group for "gen" needs weather 4, so in weather 0 the image stays snow.jpg. The
    // group for "bare" names no weather. The coordinate group names weather 4 but no track, so it
    // takes effect in the first and last rows alike.
    const Case cases[] = {
        {"the edition's storm on its track", 4, "gen", "snow_storm.dds", true},
        {"fine weather", 0, "gen", "snow.jpg", false},
        {"another track", 4, "bare", "snow_bare.dds", true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A replacement changes the definition and the effect in place, so every row builds its
        // own game, texture and scene.
        GameStart start;
        start.fileIO->files["AppConfig.xml"] = HostConfig();
        ASSERT_TRUE(start.Start()) << start.Log();
        NullRenderer renderer(new TextureManager());
        // The system gets the address of a local object. The renderer is declared after start and
        // so destroyed before it, which is why the pointer is set back to null at the end of the
        // pass.
        start.system.renderer = &renderer;
        auto* definition = new FileImageDefinition(String("snow.jpg"), String());
        // Capitalised on purpose: the configuration says "snow", and the expected image shows that
        // the names are matched without regard to case.
        definition->SetName(String("Snow"));
        Pointer<Texture> texture(new Texture());
        texture->SetImage(definition);
        // The texture is not attached to the scene at all, only bound to the manager, so a
        // replacement has to reach it through the renderer's texture manager.
        renderer.GetTextureManager()->Bind(texture.Get());

        Pointer<Node> scene(new Node());
        Pointer<TriMesh> banner(new TriMesh());
        banner->SetName(String("banner"));
        auto* effect = new Effect();
        // Slot 0 is uvBase and slot 1 is uvStorm, two separate arrays at first. They can compare
        // equal below only if the replacement has put one in the place of the other.
        for (const char* name : {"uvBase", "uvStorm"})
        {
            auto* set = new Vector2fArray(3);
            set->SetName(String(name));
            effect->AppendTextureCoordinates(set);
        }
        banner->AttachEffect(effect);
        scene->AttachChild(banner);

        RaceHost::Get()->ApplySceneReplacements(scene.Get(), c.weather, String(c.track));
        EXPECT_STREQ(definition->GetImageFile().GetText(), c.image);
        EXPECT_EQ(effect->GetTextureCoordinates(0) == effect->GetTextureCoordinates(1), c.uvShared);
        // Undoes the Bind above while the manager still exists.
        renderer.GetTextureManager()->Release(texture.Get());
        start.system.renderer = nullptr;
    }
}

namespace
{

// A race mode whose loaded files are the test's objects.
class HostedRaceMode : public RaceMode
{
public:
    // Enters no state, so the mode does nothing beyond what the test calls on it directly.
    void EnterFirstState() override {}
    // Answers from the loaded map in place of real files. An unknown file, a negative index and an
    // index past the end all give null, so asking for one object after another comes to a natural
    // end.
    Object* GetLoadedObject(const String& file, int index) override
    {
        // Uses find because operator[] would add an empty entry for every file merely asked about.
        auto found = loaded.find(file.GetText());
        if (found == loaded.end() || index < 0 || index >= static_cast<int>(found->second.size()))
            return nullptr;
        return found->second[static_cast<std::size_t>(index)];
    }

    // Filled by the test under the file names the mode asks for. The smart pointers keep the
    // objects alive as long as the mode.
    std::map<std::string, std::vector<Pointer<Object>>> loaded;
};

} // namespace

// A race mode over the demo track takes the track, its eco system, the
// shadow colour, the options and the texture replacement from the game.
TEST(GameRaceHost, ARaceModesSceneSetUpReadsTheGame)
{
    EcoTesting::InstallEcoFactories();
    GameStart start;
    std::string config = DemoAppConfigWithout({"ecosystems", "texturereplacements"});
    // The eco system and the texture group are both bound to track "gen", and the texture group
    // also to weather 0, so they count only if the mode passes its own track and weather on to the
    // game.
    config.insert(config.rfind("</appconfig>"), R"(<ecosystems><eco track="gen">
  <system id="forest" type="simple" mincount="10" maxcount="15" tmpinstancearea="1" modelfile="scene/eco/forest"
    map="forest.png" mapmesh="terrainMapShape"><group name="fir" likeliness="1" infectionrate="0"
    infectionradius="2"><a model="pPlane1" likeliness="1"/></group></system></eco></ecosystems>
<texturereplacements><replacementgroup edition="demo" track="gen" weather="0">
  <texture id="snow" imagefilename="snow_gen.dds"/></replacementgroup></texturereplacements>
)");
    start.fileIO->files["AppConfig.xml"] = config;
    ASSERT_TRUE(start.Start()) << start.Log();
    NullRenderer renderer(new TextureManager());
    start.system.renderer = &renderer;
    auto* definition = new FileImageDefinition(String("snow.jpg"), String());
    definition->SetName(String("snow"));
    Pointer<Texture> texture(new Texture());
    texture->SetImage(definition);
    renderer.GetTextureManager()->Bind(texture.Get());

    const DemoData::TrackScene scene = DemoData::TrackSceneBuilder::Build();
    Pointer<Node> ecoModel = EcoTesting::MakeEcoModel();
    {
        // The mode has a block of its own, so that it is destroyed before the texture is released
        // and the renderer is taken away from the system.
        HostedRaceMode mode;
        // Init comes before the objects are handed over: it already turns the track id into the
        // name "gen" and collects the eco model files, neither of which needs a loaded scene.
        ASSERT_TRUE(mode.Init(1, 0, 1));
        EXPECT_STREQ(mode.trackName.GetText(), "gen");
        ASSERT_EQ(mode.modelFiles.GetQuantity(), 1);
        EXPECT_STREQ(mode.modelFiles[0].GetText(), "scene/eco/forest");
        // The order in the vector is the index the mode asks with: the scene root is object 0 and
        // the curves follow from 1. All of it has to be in place before InitScene.
        auto& objects = mode.loaded["scene/gen/gen"];
        objects.push_back(scene.root.Get());
        for (const auto& curve : scene.curves)
            objects.push_back(curve.Get());
        // A bare node is enough here, as none of the checks below look at it.
        mode.loaded["scene/gen/sbox"].push_back(Pointer<Object>(new Node));
        mode.loaded["scene/eco/forest"].push_back(ecoModel.Get());
        mode.InitScene();

        EXPECT_FLOAT_EQ(mode.GetViewDistance(), 300.0f);
        EXPECT_EQ(mode.particleLevel, 2);
        EXPECT_EQ(Colour(mode.skierShadowColor), "0.1569 0.1569 0.2353 0.5020");
        ASSERT_EQ(mode.GetEcoGroupCount(), 1);
        // The group bears the id of the system, "forest", and not the name "fir" of the group
        // element inside it.
        EXPECT_STREQ(mode.GetEcoGroup(0)->name.GetText(), "forest");
        EXPECT_EQ(mode.GetEcoGroup(0)->minCount, 10);
        EXPECT_EQ(mode.GetEcoGroup(0)->maxCount, 15);
        // The definition is the same object the test made, changed in place by InitScene.
        EXPECT_STREQ(definition->GetImageFile().GetText(), "snow_gen.dds");
        EXPECT_FALSE(start.Logged("no skier shadow color definition")) << start.Log();
    }
    renderer.GetTextureManager()->Release(texture.Get());
    start.system.renderer = nullptr;
}

namespace GameRaceHostGui
{

// A dialog or HUD element of a name.
template <class Kind>
class Named : public Kind
{
public:
    // Lets a test choose the element's name, which the plain constructor does not take. The base
    // is a template parameter, so "this->" is needed for the compiler to look for name there.
    Named(Fm3::GuiSystem* gui, const TiXmlElement* xml, const Fm3::String& elementName) : Kind(gui, xml)
    {
        this->name = elementName;
    }
};

// The engine's GUI system with its drawing, dialog making and closing
// written into the journal; the dialogs it answers are its own.
class JournalGui : public Fm3::GuiSystem
{
public:
    explicit JournalGui(Journal* journal) : GuiSystem(nullptr), journal(journal) {}

    // Reports success without reading the XML, so the game can start without any GUI layouts.
    bool Initialize(TiXmlElement*, ApplicationConfig*) override { return true; }
    void Draw() override { journal->push_back("Draw"); }
    // Writes down the arguments in one line, so a test can compare the whole call at once. The
    // dialog belongs to made and the caller gets a plain pointer. That pointer stays valid as the
    // vector grows, since only the unique_ptrs move and not the dialogs.
    Fm3::GuiDialog* CreateDialog(const Fm3::String& name, bool modal, const Fm3::String& tag,
                                 int linkAnimation) override
    {
        journal->push_back(std::string("CreateDialog ") + name.GetText() + " " + (modal ? "modal" : "modeless") +
                           " '" + tag.GetText() + "' " + std::to_string(linkAnimation));
        made.push_back(std::make_unique<Named<Fm3::GuiDialog>>(this, &dialogXml, name));
        return made.back().get();
    }
    // Works as CreateDialog does, with the position and the margin in the line. to_string prints a
    // float with six decimals, so a margin of 0 reads "0.000000".
    Fm3::GuiHUD* CreateHud(const Fm3::String& name, int linkAnimation, int horizontal, int vertical,
                           float margin) override
    {
        journal->push_back(std::string("CreateHud ") + name.GetText() + " " + std::to_string(linkAnimation) + " " +
                           std::to_string(horizontal) + " " + std::to_string(vertical) + " " +
                           std::to_string(margin));
        made.push_back(std::make_unique<Named<Fm3::GuiHUD>>(this, &dialogXml, name));
        // made holds dialogs, so the pointer is cast back down. That is valid because the element
        // added just above is a Named<GuiHUD>.
        return static_cast<Fm3::GuiHUD*>(made.back().get());
    }
    // Only records the call. The element stays in made, so pointers a test holds can still be used
    // after closing.
    bool CloseDialog(Fm3::GuiElement* dialog, int closeAnimation) override
    {
        journal->push_back(std::string("CloseDialog ") + dialog->GetName().GetText() + " " +
                           std::to_string(closeAnimation));
        return true;
    }

    std::vector<std::unique_ptr<Fm3::GuiDialog>> made;

private:
    Journal* journal;
    TiXmlElement dialogXml{"dialog"};
};

// Game parts that differ from RecordingParts in the GUI system alone: they make a JournalGui and
// keep a pointer to it, so that a test can reach the system the game is running.
class JournalGuiParts : public RecordingParts
{
public:
    explicit JournalGuiParts(Journal* journal) : RecordingParts(journal), log(journal) {}
    Fm3::GuiSystemInterface* CreateGuiSystem(Fm3::FileIO*) override { return gui = new JournalGui(log); }

    // Null until the game has asked for its GUI system, which the test checks after Start before
    // using it.
    JournalGui* gui = nullptr;

private:
    Journal* log;
};

} // namespace GameRaceHostGui

// The race modes draw and open their GUI through the game: it is the
// running GUI system's, and a game without the engine's GUI system answers
// neutrally.
TEST(GameRaceHost, TheRaceModesGuiIsTheRunningGuiSystems)
{
    using namespace GameRaceHostGui;
    GameStart start;
    auto parts = std::make_unique<JournalGuiParts>(&start.journal);
    // Taken before the move, because afterwards the unique_ptr is empty and the game owns the
    // parts. They have to be set before Start, during which the GUI system is made.
    JournalGuiParts* journalParts = parts.get();
    start.game->SetParts(std::move(parts));
    ASSERT_TRUE(start.Start()) << start.Log();
    ASSERT_NE(journalParts->gui, nullptr);
    RaceHost* host = start.game.get();

    // Drops what the start-up wrote, so that the comparison sees the one call below. The later
    // checks clear the journal for the same reason.
    start.journal.clear();
    host->DrawGui();
    EXPECT_EQ(start.journal, (Journal{"Draw"}));

    // Centred: a dialog of the layouts; else a HUD element at the top left.
    start.journal.clear();
    // The last argument decides the kind: true makes a dialog, false a HUD element. The false
    // before it arrives as "modeless", and the 4 and the -1 are passed on as the link animation.
    Fm3::GuiElement* badPerformance = host->CreateDialog(Fm3::String("race_badperformance"), false, 4, true);
    Fm3::GuiElement* trackPosition = host->CreateDialog(Fm3::String("trackpos"), false, -1, false);
    EXPECT_EQ(start.journal, (Journal{"CreateDialog race_badperformance modeless '' 4",
                                      "CreateHud trackpos -1 0 0 0.000000"}));
    ASSERT_EQ(journalParts->gui->made.size(), 2u);
    // The pointers must be the very objects the GUI system made, in the order of the calls, and
    // not copies or wrappers.
    EXPECT_EQ(badPerformance, journalParts->gui->made[0].get());
    EXPECT_EQ(trackPosition, journalParts->gui->made[1].get());

    EXPECT_STREQ(host->GetCommandName(badPerformance).GetText(), "race_badperformance");
    // A null element is allowed and has the empty name.
    EXPECT_STREQ(host->GetCommandName(nullptr).GetText(), "");
    start.journal.clear();
    host->CloseElement(trackPosition);
    // Closing null is allowed too and never reaches the GUI system, so two calls leave a single
    // line in the journal.
    host->CloseElement(nullptr);
    EXPECT_EQ(start.journal, (Journal{"CloseDialog trackpos -1"}));
}

// Here the game keeps the parts GameStart gave it, whose GUI is not the engine's GuiSystem. The
// calls of the test above are repeated: both kinds of element come back as null, and the empty
// journal shows that drawing was not passed on either. Race modes must therefore be ready for a
// null dialog.
TEST(GameRaceHost, WithoutTheEnginesGuiSystemTheRaceModesGuiDoesNothing)
{
    GameStart start;
    ASSERT_TRUE(start.Start()) << start.Log();
    RaceHost* host = start.game.get();
    start.journal.clear();
    host->DrawGui();
    EXPECT_EQ(host->CreateDialog(Fm3::String("race_badperformance"), false, 4, true), nullptr);
    EXPECT_EQ(host->CreateDialog(Fm3::String("trackpos"), false, -1, false), nullptr);
    EXPECT_TRUE(start.journal.empty());
}
