/*
 * Checks how a started game applies its replacement rules to textures and texture coordinate sets,
 * finds a track's scene file, and loads and saves its graphics options. The tests build a
 * GameStart, call the game's methods directly and compare scene objects, log text or files with
 * what is expected. Configuration text has to be in place before Start(), while the renderer, the
 * search path and the scene graphs are supplied after it. Helpers at the top assemble that
 * configuration and small meshes, and flatten a mesh's coordinate sets into one string, so that a
 * single comparison covers all its slots.
 */
#include "game/app/GameHarness.h"
#include "GccStringWarnings.h"

#include "engine/scene/buffers/Vector2fArray.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/graph/Node.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "engine/scene/texture/TextureManager.h"
#include "game/settings/config/ReplacementRule.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <sys/stat.h>

using namespace Fm3;
using namespace GameHarness;

namespace
{

// The demo configuration with more sections before its end.
std::string ConfigWith(const std::string& sections)
{
    // The three sections are left out of the base text first, so the ones a test passes in do not
    // compete with sections of the same name.
    std::string text = DemoAppConfigWithout({"texturereplacements", "uvreplacements", "ecosystems"});
    // The last closing tag is the insertion point. A base text without it would make insert throw
    // std::out_of_range, as rfind would return npos.
    text.insert(text.rfind("</appconfig>"), sections);
    return text;
}

std::string SavedText(const std::string& path)
{
    // Binary mode keeps the bytes as they were written, without line end translation.
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // The stream's state tells whether the file could be opened. An existing but empty file gives
    // an empty string, not "(no file)".
    return file ? text.str() : std::string("(no file)");
}

// Counts occurrences that do not overlap: "aa" is found once in "aaa", since the search goes on
// behind each match. The part must not be empty, or the position would never advance and the loop
// would not end.
int CountOf(const std::string& text, const std::string& part)
{
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++count;
    return count;
}

// A TriMesh of that name whose effect holds coordinate sets of the names
// given (each its own array); no effect with effect false.
Pointer<TriMesh> MeshWithSets(const char* name, std::vector<const char*> sets, bool effect = true)
{
    Pointer<TriMesh> mesh(new TriMesh());
    mesh->SetName(String(name));
    // The set names are ignored here, so a caller passes an empty list along with false.
    if (!effect)
        return mesh;
    auto* meshEffect = new Effect();
    for (const char* set : sets)
    {
        // The array is made anew for each name, even for equal ones, so a shared pointer found
        // between slots later can only come from a replacement.
        auto* coordinates = new Vector2fArray(3);
        coordinates->SetName(String(set));
        meshEffect->AppendTextureCoordinates(coordinates);
    }
    mesh->AttachEffect(meshEffect);
    return mesh;
}

// The names of the effect's coordinate arrays, slot by slot.
std::string SetNames(TriMesh* mesh)
{
    Effect* effect = mesh->GetEffect(0);
    std::string names;
    // A mesh without effect and one whose effect has no sets both give an empty string. Names are
    // read through the slots, so a slot that was redirected shows the name of the array it now
    // refers to.
    for (int i = 0; effect && i < effect->GetTextureCoordinateCount(); ++i)
        names += std::string(i ? " " : "") + effect->GetTextureCoordinates(i)->GetName().GetText();
    return names;
}

} // namespace

TEST(GameSceneServices, TextureRulesReplaceTheFilesOfDefinitionsOfTheirNameInAnyLetterCase)
{
    // The first group names neither track nor weather and applies here; the other two are each
    // bound to a value that differs from the call below.
    GameStart start;
    start.fileIO->files["AppConfig.xml"] = ConfigWith(R"(<texturereplacements>
  <replacementgroup><texture id="Snow" imagefilename="snow_new.dds" alphafilename="snow_a.dds"/>
    <texture id="sky" imagefilename="sky_new.dds"/></replacementgroup>
  <replacementgroup track="other"><texture id="tree" imagefilename="tree_new.dds"/></replacementgroup>
  <replacementgroup weather="4"><texture id="fence" imagefilename="fence_new.dds"/></replacementgroup>
</texturereplacements>)");
    ASSERT_TRUE(start.Start()) << start.Log();
    NullRenderer renderer(new TextureManager());
    // The game is handed the renderer only now, after Start(). It is a local declared after start
    // and is therefore destroyed before it, which is why the pointer is cleared at the end of the
    // test.
    start.system.renderer = &renderer;

    struct Case
    {
        const char* name;
        const char* image;
        const char* alpha;
        const char* expectedImage;
        const char* expectedAlpha;
    };
    // The image and alpha names are replaced as a pair. The rule for "sky" gives no alpha file, so
    // the definition's "sky_a.jpg" becomes empty instead of being kept.
    const Case cases[] = {
        // The rule's name and the definition's differ in case only.
        {"snow", "snow.jpg", "", "snow_new.dds", "snow_a.dds"},
        {"SKY", "sky.jpg", "sky_a.jpg", "sky_new.dds", ""},
        // A rule of another track or weather, and a name no rule has.
        {"tree", "tree.jpg", "tree_a.jpg", "tree.jpg", "tree_a.jpg"},
        {"fence", "fence.jpg", "", "fence.jpg", ""},
        {"rock", "rock.jpg", "", "rock.jpg", ""},
    };
    std::vector<Pointer<Texture>> textures;
    // Plain pointers to the definitions are kept so that their file names can be read after the
    // call; the textures that were given them live until the end of the test.
    std::vector<FileImageDefinition*> definitions;
    for (const Case& c : cases)
    {
        auto* definition = new FileImageDefinition(String(c.image), String(c.alpha));
        definition->SetName(String(c.name));
        definitions.push_back(definition);
        textures.emplace_back(new Texture());
        textures.back()->SetImage(definition);
        // The call below receives no textures, so binding is what makes them known to the
        // renderer's texture manager, and it has to come first.
        renderer.GetTextureManager()->Bind(textures.back().Get());
    }
    // A texture without an image is passed over.
    Pointer<Texture> bare(new Texture());
    renderer.GetTextureManager()->Bind(bare.Get());

    // Weather 2 and track "gen" match neither weather="4" nor track="other", so "fence" and "tree"
    // keep their files.
    start.game->ApplyTextureReplacements(2, String("demo"), String("gen"));
    for (std::size_t i = 0; i < std::size(cases); ++i)
    {
        SCOPED_TRACE(cases[i].name);
        EXPECT_STREQ(definitions[i]->GetImageFile().GetText(), cases[i].expectedImage);
        EXPECT_STREQ(definitions[i]->GetAlphaFile().GetText(), cases[i].expectedAlpha);
    }
    // The bindings are undone while the manager and the textures still exist. The checks above are
    // EXPECTs, so a failing one does not skip this cleanup.
    for (Pointer<Texture>& texture : textures)
        renderer.GetTextureManager()->Release(texture.Get());
    renderer.GetTextureManager()->Release(bare.Get());
    start.system.renderer = nullptr;
}

TEST(GameSceneServices, AUvRuleMakesTheTargetSetShareTheSourceSetsArray)
{
    struct Case
    {
        const char* title;
        // All of these are renamed to "banner" and hung into the scene in this order, whatever
        // name they were built with.
        std::vector<Pointer<Spatial>> objects;
        const char* from;
        const char* to;
        // The coordinate arrays of the TriMeshes named "banner" afterwards,
        // in scene order, ";" between meshes.
        const char* sets;
        std::vector<std::string> logged;
        // Parts of log lines that must not appear.
        std::vector<std::string> notLogged;
    };
    // Only the start of the message: cases append the set's name to expect one exact line, or use
    // it alone to rule the message out for any set.
    const std::string notFound = "cannot perform uv replacement, uvset '";
    const std::string twice = "found more than one TriMeshes named 'banner'";
    std::vector<Case> cases;
    // Slot 1 of the first mesh takes over the array of slot 0 and so reads "uv0" too. The second
    // mesh only triggers the message and keeps its sets.
    cases.push_back({"two meshes: the first changes, the second ends the walk",
                     {MeshWithSets("banner", {"uv0", "uv1"}), MeshWithSets("banner", {"uv0", "uv1"})},
                     "uv0",
                     "uv1",
                     "uv0 uv0;uv0 uv1",
                     {twice},
                     {notFound}});
    // "UV1" matches both slot 2 and slot 3. Only slot 3 is redirected to the array of "UV0", and
    // slot 2 keeps "Uv1".
    cases.push_back({"names compare in any letter case, the last of equal names wins",
                     {MeshWithSets("banner", {"UV0", "light", "Uv1", "uv1"})},
                     "uv0",
                     "UV1",
                     "UV0 light Uv1 UV0",
                     {},
                     {notFound, twice}});
    cases.push_back({"a missing source set",
                     {MeshWithSets("banner", {"uv0", "uv1"})},
                     "uv2",
                     "uv1",
                     "uv0 uv1",
                     {notFound + "uv2' not found in mesh 'banner'"},
                     {}});
    cases.push_back({"a missing target set",
                     {MeshWithSets("banner", {"uv0", "uv1"})},
                     "uv0",
                     "uv3",
                     "uv0 uv1",
                     {notFound + "uv3' not found in mesh 'banner'"},
                     {}});
    // The first two meshes leave only their messages and do not count as the mesh found, so the
    // third is changed and no second "banner" is reported. Their empty strings produce the two
    // leading semicolons.
    cases.push_back({"a mesh without effect or without sets is passed over, the next one changes",
                     {MeshWithSets("banner", {}, false), MeshWithSets("banner", {}),
                      MeshWithSets("banner", {"uv0", "uv1"})},
                     "uv0",
                     "uv1",
                     ";;uv0 uv0",
                     {"mesh 'banner' without effect", notFound + "uv0' not found in mesh 'banner'"},
                     {twice}});
    cases.push_back({"a node of the mesh's name is no mesh",
                     {Pointer<Spatial>(new Node()), MeshWithSets("banner", {"uv0", "uv1"})},
                     "uv0",
                     "uv1",
                     "uv0 uv0",
                     {},
                     {twice, notFound}});

    for (Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // A game of its own for each case keeps messages of earlier cases out of the log, which
        // the checks for absent lines depend on.
        GameStart start;
        ASSERT_TRUE(start.Start()) << start.Log();
        Pointer<Node> root(new Node());
        // The objects sit one level below the node passed in, so the walk has to descend into
        // children to find them.
        Pointer<Node> group(new Node());
        root->AttachChild(group.Get());
        std::vector<TriMesh*> meshes;
        for (Pointer<Spatial>& object : c.objects)
        {
            object->SetName(String("banner"));
            group->AttachChild(object.Get());
            // The type check makes the cast valid and keeps the plain node out of the expected
            // string.
            if (object->IsKindOf(TriMesh::ClassType()))
                meshes.push_back(static_cast<TriMesh*>(object.Get()));
        }
        // The arrays in slot 0 are remembered before the rule runs, to compare identity
        // afterwards; null stands for a mesh without any.
        std::vector<Vector2fArray*> sources;
        for (TriMesh* mesh : meshes)
        {
            Effect* effect = mesh->GetEffect(0);
            sources.push_back(effect && effect->GetTextureCoordinateCount() ? effect->GetTextureCoordinates(0)
                                                                            : nullptr);
        }

        ReplacementRule rule;
        rule.id = String("banner");
        rule.first = String(c.from);
        rule.second = String(c.to);
        start.game->ReplaceUvSet(root.Get(), rule);

        std::string sets;
        for (std::size_t i = 0; i < meshes.size(); ++i)
        {
            FM_STRING_CONCAT_BEGIN
            sets += (i ? ";" : "") + SetNames(meshes[i]);
            FM_STRING_CONCAT_END
        }
        EXPECT_EQ(sets, c.sets);
        for (const std::string& line : c.logged)
            EXPECT_TRUE(start.Logged(line)) << line << "\n" << start.Log();
        for (const std::string& line : c.notLogged)
            EXPECT_FALSE(start.Logged(line)) << line << "\n" << start.Log();
        // The changed slot refers to the source array itself.
        if (std::string(c.sets) == "uv0 uv0;uv0 uv1")
        {
            // Equal names alone would not tell a shared array from a copy, so the pointers are
            // compared.
            EXPECT_EQ(meshes[0]->GetEffect(0)->GetTextureCoordinates(1), sources[0]);
        }
    }
}

TEST(GameSceneServices, TheUvRulesOfTheEditionTrackAndWeatherApplyInOrder)
{
    GameStart start;
    start.fileIO->files["AppConfig.xml"] = ConfigWith(R"(<uvreplacements>
  <replacementgroup track="gen"><mesh id="banner" from="uv0" to="uv1"/><mesh id="flag" from="uv2" to="uv0"/></replacementgroup>
  <replacementgroup track="gen" weather="3"><mesh id="flag" from="uv1" to="uv2"/></replacementgroup>
</uvreplacements>)");
    ASSERT_TRUE(start.Start()) << start.Log();
    struct Case
    {
        int weather;
        const char* banner;
        const char* flag;
    };
    // The flag starts as "a b c". Its first rule puts the array of "uv2" into slot 0, giving "c b
    // c", and with weather 3 the second puts "b" into the last slot. In the opposite order the
    // result would be "a b b", because no set named "uv2" would be left as a source.
    const Case cases[] = {
        {2, "a a", "c b c"},
        // The flag's second rule comes after its first: it finds the last
        // set named "uv2" in the third slot.
        {3, "a a", "c b b"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.weather);
        // The rules change the meshes in place, so each weather gets new ones while the started
        // game is shared.
        Pointer<Node> root(new Node());
        Pointer<TriMesh> banner = MeshWithSets("banner", {"uv0", "uv1"});
        Pointer<TriMesh> flag = MeshWithSets("flag", {"uv0", "uv1", "uv2"});
        // Each array's own letter, to follow them between the slots.
        std::map<Vector2fArray*, std::string> letters;
        for (TriMesh* mesh : {banner.Get(), flag.Get()})
        {
            root->AttachChild(mesh);
            for (int i = 0; i < mesh->GetEffect(0)->GetTextureCoordinateCount(); ++i)
                letters[mesh->GetEffect(0)->GetTextureCoordinates(i)] =
                    std::string(1, static_cast<char>('a' + i));
        }
        start.game->ApplyUvReplacements(c.weather, String("demo"), String("gen"), root.Get());
        // An array that was not among the mesh's original ones would show up as an empty entry,
        // since the map lookup inserts an empty string for it.
        auto letterSlots = [&letters](TriMesh* mesh)
        {
            std::string text;
            Effect* effect = mesh->GetEffect(0);
            for (int i = 0; i < effect->GetTextureCoordinateCount(); ++i)
                text += std::string(i ? " " : "") + letters[effect->GetTextureCoordinates(i)];
            return text;
        };
        EXPECT_EQ(letterSlots(banner.Get()), c.banner);
        EXPECT_EQ(letterSlots(flag.Get()), c.flag);
    }
}

TEST(GameSceneServices, ATrackHasItsSceneOnlyWithTheSceneFileInTheSearchPaths)
{
    struct Case
    {
        const char* title;
        int track;
        const char* file; // below the folder "data"; null for none
        bool expected;
    };
    // Track 1 is looked up as folder and file of the same name, "gen". In the last case that very
    // file exists, and the result is false because of the track number alone.
    const Case cases[] = {
        {"the scene file", 1, "scene/gen/gen.fmof", true},
        {"no file", 1, nullptr, false},
        {"the file beside its folder", 1, "scene/gen.fmof", false},
        {"another track's scene", 1, "scene/other/other.fmof", false},
        {"a track that is not configured", 7, "scene/gen/gen.fmof", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        GameStart start;
        ASSERT_TRUE(start.Start()) << start.Log();
        // The folder must not exist yet, so each GameStart has to begin in an empty working
        // directory.
        ASSERT_EQ(::mkdir("data", 0700), 0);
        start.fileIO->AddSearchPath(String((start.directory + "/data/").c_str()), false);
        if (c.file)
        {
            const std::string path = std::string("data/") + c.file;
            // Creates the parents one by one: "data", "data/scene", then "data/scene/gen". The
            // result is ignored because "data" already exists.
            for (std::size_t slash = path.find('/'); slash != std::string::npos;
                 slash = path.find('/', slash + 1))
                ::mkdir(path.substr(0, slash).c_str(), 0700);
            std::ofstream(path) << "scene";
        }
        // Outside the search paths a file does not count.
        ::mkdir("scene", 0700);
        ::mkdir("scene/gen", 0700);
        std::ofstream("scene/gen/gen.fmof") << "scene";
        EXPECT_EQ(start.game->HasTrackScene(c.track), c.expected);
    }
}

TEST(GameSceneServices, MissingGraphicsOptionsReadAsMinusOneAndTheOthersAreWrittenBack)
{
    GameStart start;
    // The edition gives no default for scenery and particles either.
    std::string config = DemoAppConfig();
    for (const char* id : {"scenery", "particles"})
    {
        const std::size_t at = config.find(std::string("<attribute id=\"") + id + "\"");
        ASSERT_NE(at, std::string::npos);
        // 12 is the length of "</attribute>", so the whole element goes, from its opening tag
        // through its closing one.
        config.erase(at, config.find("</attribute>", at) + 12 - at);
    }
    start.fileIO->files["AppConfig.xml"] = config;
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // Start() runs.
    std::ofstream("SystemConfig.xml") << "<systemconfig><attribute id=\"viewdist\" selected=\"200\"/>"
                                         "<attribute id=\"shadow\" selected=\"2\"/></systemconfig>";
    ASSERT_TRUE(start.Start()) << start.Log();
    // A reference to the game's own member, so the later checks see what saving and loading leave
    // there.
    const Game::GraphicsOptions& options = start.game->mGraphicsOptions;
    EXPECT_EQ(options.viewdist, 200);
    EXPECT_EQ(options.shadow, 2);
    EXPECT_EQ(options.scenery, -1);
    EXPECT_EQ(options.particles, -1);

    start.game->mGraphicsOptions.viewdist = 500;
    // The log's length before saving lets the count below ignore warnings from the start.
    const std::size_t logged = start.Log().size();
    start.game->SaveGraphicsOptions();
    // All four are written back: the system configuration skips the two it
    // does not hold, each with its warning.
    EXPECT_EQ(CountOf(start.Log().substr(logged), "SetSelectedOptionInt: element not found"), 2)
        << start.Log();
    const std::string saved = SavedText("SystemConfig.xml");
    EXPECT_EQ(CountOf(saved, "id=\"viewdist\" selected=\"500\""), 1) << saved;
    EXPECT_EQ(CountOf(saved, "id=\"shadow\" selected=\"2\""), 1) << saved;
    // A missing option is not made up, nor is its -1 written anywhere.
    EXPECT_EQ(saved.find("scenery"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("particles"), std::string::npos) << saved;
    EXPECT_EQ(saved.find("\"-1\""), std::string::npos) << saved;

    // Read again, the values are those written.
    start.game->mGraphicsOptions = Game::GraphicsOptions();
    // The options were just reset, so the 500 checked next can only come from the saved file.
    start.game->LoadGraphicsOptions();
    EXPECT_EQ(options.viewdist, 500);
    EXPECT_EQ(options.scenery, -1);
}
