/*
 * Checks how the game loads the skier's scene, clips and textures through a loading state, and how
 * it then assembles and colours avatars from them. The fixture writes demo files into a fresh
 * working directory, starts a test system and steps the state until it reports done; tests then
 * inspect the game's scene, the nodes it builds and the file names their textures carry. Later
 * tests ski a scripted run twice and compare the worlds step by step, and assemble a complete
 * generated edition in its styles. Files must be written before the task manager starts, and a
 * game must outlive the state's use of it.
 */
#include "tools/demodata/EditionTestSupport.h"
#include "game/app/Game.h"
#include "game/app/menu/MenuSkierPreview.h"

#include "engine/foundation/LineCapture.h"
#include "engine/platform/LoaderTestSupport.h"
#include "engine/platform/TempDirectory.h"
#include "engine/runtime/SystemDoubles.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/foundation/object/Main.h"
#include "engine/platform/loading/StateLoadingLegacy.h"
#include "engine/runtime/startup/CommandLine.h"
#include "engine/runtime/system/TaskManager.h"
#include "engine/scene/animation/Animation.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/camera/Camera.h"
#include "engine/foundation/math/Maths.h"
#include "engine/scene/effect/Effect.h"
#include "engine/scene/geometry/TriMesh.h"
#include "engine/scene/render/NullRenderer.h"
#include "engine/scene/state/MaterialState.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/scene/texture/Texture.h"
#include "engine/services/sound/Channel.h"
#include "engine/services/sound/Sample.h"
#include "engine/services/sound/SoundNode.h"
#include "engine/foundation/codec/Md5.h"
#include "engine/foundation/input/KeyEventStream.h"
#include "game/physics/record/RaceData.h"
#include "game/physics/skier/Skier.h"
#include "game/physics/skier/SkierNode.h"
#include "game/physics/world/PhysicsWorld.h"
#include "game/settings/config/AppConfig.h"
#include "engine/runtime/app/ParameterList.h"
#include "tools/demodata/set/DemoDataSet.h"
#include "tools/demodata/run/DemoRun.h"
#include "tools/demodata/skier/SkierSceneBuilder.h"
#include "tools/demodata/skier/SkierTextures.h"

#include <tinyxml.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Fm3;
using namespace SystemDoubles;

// Forwards the two load steps to functions that a test sets, so each test decides what is loaded
// in which step. The empty defaults matter, because calling an unset std::function throws.
class LoadingState : public StateLoadingLegacy
{
public:
    std::function<void()> load1 = [] {};
    std::function<void()> load2 = [] {};
    bool done = false;

    void Load1() override { load1(); }
    void Load2() override { load2(); }
    void Done() override { done = true; }
};

// Returns void because the fatal gtest checks need it. Such a failure leaves only this function,
// so the caller runs on, though the test is marked as failed. Parent folders are created on
// demand.
void Write(const std::string& path, Object* root)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    const std::string bytes = SceneTesting::SaveRoots({root});
    ASSERT_FALSE(bytes.empty()) << path;
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// A loading state on a test system whose files lie in a fresh directory,
// which is the working directory while the fixture lives.
class GameAvatarTest : public ::testing::Test
{
protected:
    // The old working directory is read before the change so that TearDown can go back to it. The
    // change itself comes before the system starts, since the scene and clips are written and
    // loaded by relative names such as "scene/skier/skier.fmof".
    void SetUp() override
    {
        Main::Initialize();
        directory = MakeTempDirectory("avatar");
        ASSERT_FALSE(directory.empty());
        ASSERT_NE(getcwd(previous, sizeof previous), nullptr);
        ASSERT_EQ(chdir(directory.c_str()), 0);
        fileIO = new LoaderTesting::PlainFileIO;
        system = std::make_unique<TestSystem>(&journal);
        ASSERT_TRUE(system->Startup(fileIO.Get(), commandLine, nullptr, nullptr, &application));
        tasks = new TaskManager;
        // The fixture keeps only a plain pointer to start and wait on the tasks, and never deletes
        // it.
        system->AdoptTaskManager(tasks);
        state = new LoadingState;
        state->Enter(nullptr);
    }
    // The state is let go while the system it was entered under still exists; the system goes
    // next, and the working directory is restored last.
    void TearDown() override
    {
        state = nullptr;
        system.reset();
        ASSERT_EQ(chdir(previous), 0);
    }

    // The demo skier scene and its clips, each in a stream of its own; the
    // clip named `replaced` is written as a node instead.
    void WriteSkierFiles(const std::string& replaced = "")
    {
        Pointer<Node> scene = DemoData::SkierSceneBuilder::Build();
        // The modelling tool's cameras: at the top, and one further down.
        for (const char* camera : {"persp", "top", "front"})
        {
            Pointer<Node> node(new Node);
            node->SetName(String(camera));
            scene->AttachChild(node);
        }
        // This camera has a parent below the scene's root, so a test can tell the removal of
        // direct children from a search through the whole tree.
        Pointer<Node> side(new Node);
        side->SetName(String("side"));
        static_cast<Node*>(scene->FindChild(String("cameras")).Get())->AttachChild(side);
        Write("scene/skier/skier.fmof", scene);
        for (const Pointer<Animation>& clip : DemoData::SkierSceneBuilder::BuildClips())
        {
            const std::string name = clip->GetName().GetText();
            // The file exists and loads, but its root is no animation. That exercises a wrong type
            // in the stream, not an absent file.
            if (name == replaced)
            {
                Pointer<Node> other(new Node);
                other->SetName(String(name.c_str()));
                Write("scene/skier/ani/" + name + ".fmof", other);
            }
            else
            {
                Write("scene/skier/ani/" + name + ".fmof", clip);
            }
        }
    }

    // The game with the demo skier scene loaded through the state.
    void Load(Game& game)
    {
        // Files come first, then the tasks, then the steps. Both lambdas refer to the caller's
        // game, so it must live as long as the state may still be updated. A failed check leaves
        // only this helper.
        WriteSkierFiles();
        ASSERT_TRUE(tasks->Start());
        state->load1 = [&] { game.LoadAvatarTextures(*state); };
        state->load2 = [&] { game.LoadSkierScene(*state); };
        ASSERT_TRUE(RunUntilDone(20000));
        ASSERT_TRUE(game.mpSkierScene);
    }

    // Each frame advances the state by 0.02 s of its own time but sleeps a real millisecond,
    // giving background tasks a chance to run. With a limit of 20000 a stuck load is given up
    // after at least 20 real seconds and returns false.
    bool RunUntilDone(int limit)
    {
        for (int frame = 0; frame < limit && !state->done; ++frame)
        {
            state->Update(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return state->done;
    }

    // The journal and the application are declared before the system that holds their addresses.
    // Members are destroyed in reverse order, so both outlive it even without TearDown.
    Journal journal;
    CommandLine commandLine{"-installation 0123456789abcdef0123456789abcdef"};
    TestApplication application{&journal};
    std::string directory;
    char previous[4096] = {};
    Pointer<LoaderTesting::PlainFileIO> fileIO;
    std::unique_ptr<TestSystem> system;
    TaskManager* tasks = nullptr;
    Pointer<LoadingState> state;
};

// An absent loader, an absent definition and a definition of another kind all give an empty
// string, so a comparison with the expected name fails readably instead of following a null
// pointer.
std::string ImageFile(const ImageLoader* loader)
{
    if (!loader || !loader->GetDefinition() || !loader->GetDefinition()->IsKindOf(FileImageDefinition::ClassType()))
        return "";
    return static_cast<FileImageDefinition*>(loader->GetDefinition())->GetImageFile().GetText();
}

// Unlike ImageFile this casts without asking, so the loader must exist and hold a
// FileImageDefinition. A picture without an alpha file may give null text, which a std::string
// can't be built from, hence the empty string.
std::string AlphaFile(const ImageLoader* loader)
{
    const auto* definition = static_cast<FileImageDefinition*>(loader->GetDefinition());
    return definition->GetAlphaFile().GetText() ? definition->GetAlphaFile().GetText() : "";
}

// Neither the tasks nor the state are run here: only what gets queued is checked. Three numbered
// dresses plus the named one make four slots, 0 to 2 and then 3 for "x". The named dress has a
// detail picture but no blend picture, so its blend slot stays empty. Without a ski name the
// equipment has just its two numbered slots.
TEST_F(GameAvatarTest, TexturesQueueEveryAvatarImageAndTheAnimationsOnce)
{
    Game game;
    game.mDressCount = 3;
    game.mDressName = String("x");
    game.mSkiCount = 2;
    game.mShirtName = String("blue");
    game.LoadAvatarTextures(*state);

    ASSERT_EQ(game.mDressBlendLoaders.GetQuantity(), 4);
    EXPECT_EQ(ImageFile(game.mDressBlendLoaders[1]), "textures/skier/dress_colorblend1.jpg");
    EXPECT_FALSE(game.mDressBlendLoaders[3]);
    ASSERT_EQ(game.mDressDetailLoaders.GetQuantity(), 4);
    EXPECT_EQ(ImageFile(game.mDressDetailLoaders[0]), "textures/skier/dress_detail0_color.jpg");
    EXPECT_EQ(AlphaFile(game.mDressDetailLoaders[0]), "textures/skier/dress_detail0_alpha.png");
    EXPECT_EQ(ImageFile(game.mDressDetailLoaders[3]), "textures/skier/dress_detail_x_color.jpg");
    EXPECT_EQ(AlphaFile(game.mDressDetailLoaders[3]), "textures/skier/dress_detail_x_alpha.png");
    EXPECT_EQ(ImageFile(game.mpShirtLoader), "textures/skier/shirt_blue_color.jpg");
    EXPECT_EQ(AlphaFile(game.mpShirtLoader), "textures/skier/shirt_alpha.png");
    ASSERT_EQ(game.mEquipLoaders.GetQuantity(), 2);
    EXPECT_EQ(ImageFile(game.mEquipLoaders[1]), "textures/skier/equip1_color.jpg");
    EXPECT_EQ(AlphaFile(game.mEquipLoaders[1]), "textures/skier/equip1_alpha.png");
    EXPECT_EQ(ImageFile(game.mpShoesLoader), "textures/skier/shoes_color.jpg");
    EXPECT_EQ(AlphaFile(game.mpGlovesLoader), "textures/skier/gloves_alpha.png");
    // The scene, "menu" up front and the 57 animations (with "menu" again).
    EXPECT_EQ(state->GetLoaderCount(), 59);
    EXPECT_NE(state->FindLoader(String("scene/skier/ani/menu")), nullptr);

    game.mpSkierScene = new Node;
    game.LoadAvatarTextures(*state);
    EXPECT_EQ(state->GetLoaderCount(), 59);
    EXPECT_EQ(game.mDressBlendLoaders.GetQuantity(), 4);
}

// The expected indices follow from group sizes laid end to end: 36 clips from 0, 9 from 36, 6 from
// 45, 3 from 51, then single clips at 54, 55 and 56, which makes 57. Code that plays a clip by
// index depends on this order.
TEST_F(GameAvatarTest, TheSceneTakesItsAnimationsInTheFixedOrder)
{
    WriteSkierFiles();
    ASSERT_TRUE(tasks->Start());
    Game game;
    state->load1 = [&] { game.LoadAvatarTextures(*state); };
    state->load2 = [&] { game.LoadSkierScene(*state); };
    ASSERT_TRUE(RunUntilDone(20000));
    ASSERT_TRUE(game.mpSkierScene);
    EXPECT_EQ(game.mpSkierScene->GetName(), String("skiernode"));
    EXPECT_EQ(game.mAnimFirstH, 0);
    EXPECT_EQ(game.mAnimFirstJ, 36);
    EXPECT_EQ(game.mAnimFirstFinish, 45);
    EXPECT_EQ(game.mAnimFirstStart, 51);
    EXPECT_EQ(game.mAnimFirstMenu, 54);
    EXPECT_EQ(game.mAnimMissFlag, 55);
    EXPECT_EQ(game.mAnimLookBack, 56);
    EXPECT_EQ(game.GetSkierAnimations().lookBackAnimation, 56);
    // The clips hang on the mixer of this bone, so copying the scene's skeleton is enough to hand
    // them to a skier.
    auto* skeleton = static_cast<Bone*>(game.mpSkierScene->FindObjectNamed(String("bkn_c")));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->GetMixer()->GetAnimationCount(), 57);

    // The skiers copy it through the installed settings.
    ASSERT_EQ(AvatarSettings::Get(), &game);
    // The node gets a skeleton of its own, shown by the different address, yet with the full set
    // of 57 clips.
    Pointer<SkierNode> node(new SkierNode);
    node->BuildModelNodes(false);
    ASSERT_TRUE(node->mpSkeleton);
    EXPECT_EQ(node->mpSkeleton->GetMixer()->GetAnimationCount(), 57);
    EXPECT_NE(node->mpSkeleton.Get(), skeleton);

    // A second call leaves the scene alone.
    Node* scene = game.mpSkierScene;
    game.LoadSkierScene(*state);
    EXPECT_EQ(game.mpSkierScene.Get(), scene);
    EXPECT_EQ(skeleton->GetMixer()->GetAnimationCount(), 57);
}

// The clip lost here belongs to the group that starts at 36. That start stays, while the groups
// behind it close the gap: 45 becomes 44 and 56 becomes 55. The indices therefore have to be taken
// from what really loaded, not from constants.
TEST_F(GameAvatarTest, AMissingAnimationMovesTheFollowingIndicesDown)
{
    WriteSkierFiles("j2l2");
    ASSERT_TRUE(tasks->Start());
    Game game;
    state->load1 = [&] { game.LoadAvatarTextures(*state); };
    state->load2 = [&] { game.LoadSkierScene(*state); };
    LineCapture log;
    ASSERT_TRUE(RunUntilDone(20000));
    ASSERT_TRUE(game.mpSkierScene);
    EXPECT_EQ(game.mAnimFirstJ, 36);
    EXPECT_EQ(game.mAnimFirstFinish, 44);
    EXPECT_EQ(game.mAnimLookBack, 55);
}

// Work done once on the loaded scene is inherited by each copy made from it. The checks cover the
// cameras dropped from the top level, the hidden collision box and the sound nodes doubled onto
// the head bone.
TEST_F(GameAvatarTest, TheLoadedSceneIsPreparedForCopies)
{
    Game game;
    Load(game);
    Node* scene = game.mpSkierScene;
    for (const char* camera : {"persp", "top", "front"})
        EXPECT_EQ(scene->FindObjectNamed(String(camera)), nullptr) << camera;
    EXPECT_NE(scene->FindObjectNamed(String("side")), nullptr) << "not a direct child";
    auto* box = static_cast<Spatial*>(scene->FindObjectNamed(String("skier_collisionbox_mesh")));
    ASSERT_NE(box, nullptr);
    EXPECT_TRUE(box->forceCull);
    // Copies of the sound nodes ride on "kfr_c"; the originals stay.
    auto* carrier = static_cast<Node*>(scene->FindObjectNamed(String("kfr_c")));
    ASSERT_NE(carrier, nullptr);
    ASSERT_NE(carrier->FindChild(String("sounds")), nullptr);
    ASSERT_NE(carrier->FindChild(String("sounds_ski")), nullptr);
    auto* both = static_cast<Node*>(scene->FindChild(String("skier_both")).Get());
    ASSERT_NE(both, nullptr);
    // Both places must hold a node of this name, and the addresses must differ; a node that was
    // merely moved would be missing here.
    EXPECT_NE(both->FindChild(String("sounds")), nullptr);
    EXPECT_NE(both->FindChild(String("sounds")), carrier->FindChild(String("sounds")));
}

// A missing part, a part without an effect, too few textures and an image that doesn't come from a
// file all give an empty string. Callers can thus compare at once, and any of these shows up as a
// mismatch.
std::string FirstTextureFile(Node* root, const char* shape, int index = 0)
{
    auto* part = static_cast<Spatial*>(root->FindObjectNamed(String(shape)));
    if (!part || !part->GetActiveEffect() || part->GetActiveEffect()->GetTextureCount() <= index)
        return "";
    Pointer<SceneObject> image = part->GetActiveEffect()->GetTexture(index)->GetImage();
    if (!image || !image->IsKindOf(FileImageDefinition::ClassType()))
        return "";
    return static_cast<FileImageDefinition*>(image.Get())->GetImageFile().GetText();
}

// Gives null in place of a missing part, effect or texture, so a test that goes on to use the
// result should check it first.
Texture* TextureOf(Node* root, const char* shape, int index = 0)
{
    auto* part = static_cast<Spatial*>(root->FindObjectNamed(String(shape)));
    return part && part->GetActiveEffect() && part->GetActiveEffect()->GetTextureCount() > index
               ? part->GetActiveEffect()->GetTexture(index)
               : nullptr;
}

// Both calls must log their complaint and return null when no scene was loaded. The capture has to
// exist before the calls, or their lines would be missed.
TEST_F(GameAvatarTest, WithoutASceneNothingIsAssembled)
{
    Game game;
    LineCapture log;
    EXPECT_FALSE(game.CreateSki(0));
    EXPECT_FALSE(game.CreateAvatarNode(0, 0, 0, false));
    EXPECT_TRUE(log.Contains("Game::CreateSki: no skier node"));
    EXPECT_TRUE(log.Contains("Game::CreateAvatarNode() no avatar node present"));
    EXPECT_FALSE(game.CopySkierScene());
}

TEST_F(GameAvatarTest, TheSkiDisplayTakesTheStylesEquipment)
{
    Game game;
    Load(game);
    // The count is 3, so styles 0 to 2 are numbered. Only the scene and clips were written to
    // disk, which is enough because the checks read the file names on the textures and not the
    // pictures.
    game.mSkiCount = 3;
    struct Case
    {
        const char* skiName;
        int style;
        const char* expected;
    };
    // A style in range uses its own number even when a ski name is set. Outside the range the name
    // wins if there is one: 3 and 7 both give "gold". Without a name the style is clamped, so 7
    // becomes 2 and -1 becomes 0.
    const Case cases[] = {
        {"gold", 7, "textures/skier/equip_gold_color.jpg"},
        {"gold", 3, "textures/skier/equip_gold_color.jpg"},
        {"", 7, "textures/skier/equip2_color.jpg"},
        {"", -1, "textures/skier/equip0_color.jpg"},
        {"gold", 1, "textures/skier/equip1_color.jpg"},
    };
    for (const Case& c : cases)
    {
        game.mSkiName = String(c.skiName);
        Pointer<Node> display = game.CreateSki(c.style);
        ASSERT_TRUE(display) << c.style;
        EXPECT_NE(display->FindChild(String("menu_ski")), nullptr);
        EXPECT_NE(display->FindChild(String("cameras")), nullptr);
        EXPECT_EQ(FirstTextureFile(display, "menu_skiShape"), c.expected) << c.skiName << " " << c.style;
        Texture* texture = TextureOf(display, "menu_skiShape");
        ASSERT_NE(texture, nullptr);
        EXPECT_EQ(texture->GetApplyMode(), 1);
        EXPECT_EQ(texture->GetName(), String(c.expected));
        auto* definition = static_cast<FileImageDefinition*>(texture->GetImage().Get());
        // Swaps the last nine characters, the length of "color.jpg", so "equip2_color.jpg" turns
        // into "equip2_alpha.png".
        const std::string alpha = std::string(c.expected).replace(std::string(c.expected).size() - 9, 9, "alpha.png");
        EXPECT_EQ(std::string(definition->GetAlphaFile().GetText()), alpha);
    }
}

TEST_F(GameAvatarTest, TheMenuAvatarHoldsItsEquipmentAndWearsTheDressLayers)
{
    Game game;
    Load(game);
    game.mDressCount = 3;
    game.mDressName = String("x");
    game.mSkiCount = 1;
    game.mShirtName = String("blue");
    game.mHelmetName = String("red");

    // Dress 3 equals the dress count and so means the named dress "x". It has no blend picture of
    // its own, which is why the first layer falls back to number 0 while the detail layer carries
    // the name.
    Pointer<Node> avatar = game.CreateAvatarNode(1, 3, 9, true);
    ASSERT_TRUE(avatar);
    EXPECT_EQ(avatar->GetName(), String("female"));
    // Bone, body, menu equipment and cameras, packed from slot 0.
    EXPECT_EQ(avatar->GetUsedChildCount(), 4);
    for (int i = 0; i < avatar->GetUsedChildCount(); ++i)
        EXPECT_TRUE(avatar->GetChild(i)) << i;
    EXPECT_NE(avatar->FindChild(String("female")), nullptr);
    EXPECT_NE(avatar->FindObjectNamed(String("shoesShape")), nullptr);

    // Without a renderer all three layers; the extra dress's detail.
    EXPECT_EQ(FirstTextureFile(avatar, "female_dressShape", 0), "textures/skier/dress_colorblend0.jpg");
    EXPECT_EQ(TextureOf(avatar, "female_dressShape", 0)->GetApplyMode(), 3);
    EXPECT_EQ(FirstTextureFile(avatar, "female_dressShape", 1), "textures/skier/dress_detail_x_color.jpg");
    EXPECT_EQ(FirstTextureFile(avatar, "female_dressShape", 2), "textures/skier/shirt_blue_color.jpg");
    EXPECT_EQ(TextureOf(avatar, "female_dressShape", 2)->GetApplyMode(), 1);
    EXPECT_EQ(FirstTextureFile(avatar, "female_helmetShape"), "textures/skier/helmet_red.dds");

    // Ski style 9 is out of range: style 0.
    EXPECT_EQ(FirstTextureFile(avatar, "menu_skiShape"), "textures/skier/equip0_color.jpg");
    // The ski and pole must have been moved from the display to the two hand controls, one on each
    // side. Their own translation must equal that of the control they hang from.
    auto* ski = static_cast<Spatial*>(avatar->FindObjectNamed(String("menu_skiShape")));
    auto* pole = static_cast<Spatial*>(avatar->FindObjectNamed(String("menu_poleShape")));
    ASSERT_NE(ski, nullptr);
    ASSERT_NE(pole, nullptr);
    EXPECT_EQ(ski->GetParent()->GetName(), String("ctrl_stk_r"));
    EXPECT_EQ(pole->GetParent()->GetName(), String("ctrl_stk_l"));
    EXPECT_EQ(ski->local.GetTranslate(), ski->GetParent()->local.GetTranslate());
    EXPECT_EQ(pole->local.GetTranslate(), pole->GetParent()->local.GetTranslate());

    // A renderer of two texture units: detail and shirt only.
    NullRenderer renderer(nullptr);
    // The unit count can't be set from outside NullRenderer, so a derived type sets it. The
    // constructor is inherited to keep the type usable in the same way.
    struct TwoUnits : NullRenderer
    {
        using NullRenderer::NullRenderer;
        void Set() { maxTextureUnits = 2; }
    };
    TwoUnits twoUnits(nullptr);
    twoUnits.Set();
    // The system is pointed at a local object for one call only. It is reset before the next fatal
    // check, because that check could leave the test while the system still referred to the dead
    // renderer.
    system->renderer = &twoUnits;
    Pointer<Node> male = game.CreateAvatarNode(0, 1, 0, true);
    system->renderer = nullptr;
    ASSERT_TRUE(male);
    auto* dress = static_cast<Spatial*>(male->FindObjectNamed(String("male_dressShape")));
    // With two units the blend layer is dropped, so the detail picture moves from index 1 to index
    // 0.
    ASSERT_EQ(dress->GetActiveEffect()->GetTextureCount(), 2);
    EXPECT_EQ(FirstTextureFile(male, "male_dressShape", 0), "textures/skier/dress_detail1_color.jpg");

    // Skis only: the display without bone or body.
    Pointer<Node> skis = game.CreateAvatarNode(2, 0, 0, false);
    ASSERT_TRUE(skis);
    EXPECT_EQ(skis->GetName(), String("ski"));
    EXPECT_NE(skis->FindChild(String("menu_ski")), nullptr);
    EXPECT_EQ(skis->FindObjectNamed(String("bkn_c")), nullptr);
}

// The lowest and highest world height of the mesh's corners and their
// greatest distance across from the point, in the horizontal plane.
struct Reach
{
    // The zeros remain only for a mesh without vertices; otherwise the first vertex replaces both
    // heights.
    float low = 0.0f;
    float high = 0.0f;
    float across = 0.0f;
};

// Uses the mesh's world transform, which must have been updated after the last pose. The first
// vertex seeds low and high: corners at heights 0.5 and 1.2 give a low of 0.5, where a start from
// zero would give 0. Distances are never negative, so across can start from zero.
Reach ReachOf(const TriMesh& mesh, const Vector3f& from)
{
    Reach reach;
    for (int v = 0; v < mesh.GetVertexQuantity(); ++v)
    {
        const Vector3f p = mesh.world.ApplyForward(mesh.GetVertices()->GetData()[v]);
        reach.low = v == 0 ? p.y : std::min(reach.low, p.y);
        reach.high = v == 0 ? p.y : std::max(reach.high, p.y);
        reach.across = std::max(reach.across, std::hypot(p.x - from.x, p.z - from.z));
    }
    return reach;
}

// The skier of the menu pages as the preview poses him in his "menu" clip:
// the ski stands upright in the right hand and the poles hang from the left
// hand down to the snow, neither reaching out sideways nor into the snow.
TEST_F(GameAvatarTest, ThePreviewSkierHoldsHisSkiUprightAndHisPolesDownToTheSnow)
{
    Game game;
    Load(game);
    // The last column sets a window for the top of each piece, 1.3 high and relative to the hand.
    // With the hand at height 1.0, the ski must end between 1.8 and 3.1 and the poles between 0.8
    // and 2.1.
    const struct
    {
        const char* shape;
        const char* hand;
        float above; // how far the piece reaches above the hand at least
    } pieces[] = {{"menu_skiShape", "hnd_r", 0.8f}, {"menu_poleShape", "hnd_l", -0.2f}};
    for (int gender = 0; gender <= 1; ++gender)
    {
        MenuSkierPreview::Look look;
        look.gender = gender;
        Pointer<Node> avatar = MenuSkierPreview::Build(&game, look, false, false);
        ASSERT_TRUE(avatar) << gender;
        // The clip is found before it is posed and advanced, and the transforms are updated last.
        // The measurements below read world positions, which would otherwise still be those of the
        // earlier pose.
        MenuSkierPreview preview;
        preview.Show(avatar, false);
        preview.FindAnimation();
        preview.PoseAnimation();
        preview.Animate(0.25);
        preview.GetRoot()->UpdateTransformsAndBounds(0.0, true);
        for (const auto& piece : pieces)
        {
            SCOPED_TRACE(std::string(piece.shape) + " of gender " + std::to_string(gender));
            auto* mesh = dynamic_cast<TriMesh*>(avatar->FindObjectNamed(String(piece.shape)));
            auto* hand = dynamic_cast<Spatial*>(avatar->FindObjectNamed(String(piece.hand)));
            ASSERT_TRUE(mesh && hand);
            const Vector3f grip = hand->world.GetTranslate();
            const Reach reach = ReachOf(*mesh, grip);
            EXPECT_LT(reach.across, 0.45f) << "sticks out sideways";
            // Snow level is height 0 here. Together with the next check this allows the lowest
            // corner to float by less than 0.1 or sink by less than 0.05.
            EXPECT_LT(reach.low, 0.1f) << "does not reach the snow";
            EXPECT_GT(reach.low, -0.05f) << "sinks into the snow";
            EXPECT_GT(reach.high, grip.y + piece.above);
            EXPECT_LT(reach.high, grip.y + piece.above + 1.3f);
        }
    }
}

// The same call is tried in both modes. Baking leaves the dress with one finished texture named
// "suit"; live colouring keeps the separate layers and puts the colours into the texture's blend
// colour and the part's material.
TEST_F(GameAvatarTest, TheAppearanceBakesOrColoursTheLayers)
{
    Game game;
    game.mDressCount = 1;
    game.mSkiCount = 1;
    Load(game);
    const int equipment[3] = {0, 0, 0};

    Pointer<Node> baked = game.CreateAvatarNode(0, 0, 0, false);
    game.ApplyAvatarAppearance(baked, 0, 0, 0.0f, Math::PI, equipment, true, false);
    Texture* suit = TextureOf(baked, "male_dressShape");
    ASSERT_NE(suit, nullptr);
    EXPECT_EQ(suit->GetName(), String("suit"));
    EXPECT_TRUE(suit->GetImage()->IsKindOf(SceneObject::ClassType()));
    EXPECT_EQ(TextureOf(baked, "menu_skiShape")->GetName(), String("menu_skiShape0"));
    EXPECT_EQ(TextureOf(baked, "menu_poleShape")->GetName(), String("menu_poleShape0"));
    auto* dress = static_cast<Spatial*>(baked->FindObjectNamed(String("male_dressShape")));
    auto* body = static_cast<MaterialState*>(dress->GetGlobalState(GlobalState::Material));
    ASSERT_NE(body, nullptr);
    // The baked texture already holds the colours, so the material must not tint it: ambient is
    // full, and the diffuse and specular channels checked are zero.
    EXPECT_EQ(body->ambient.r, 1.0f);
    EXPECT_EQ(body->ambient.a, 1.0f);
    EXPECT_EQ(body->diffuse.g, 0.0f);
    EXPECT_EQ(body->specular.b, 0.0f);
    auto* glass = static_cast<Spatial*>(baked->FindObjectNamed(String("male_glassShape")));
    auto* glassMaterial = static_cast<MaterialState*>(glass->GetGlobalState(GlobalState::Material));
    ASSERT_NE(glassMaterial, nullptr);
    // The glass is baked with the body material when it has a texture.
    EXPECT_EQ(TextureOf(baked, "male_glassShape")->GetName(), String("male_glassShape"));

    Pointer<Node> layered = game.CreateAvatarNode(1, 0, 0, true);
    game.ApplyAvatarAppearance(layered, 0, 0, 0.0f, Math::PI, equipment, false, true);
    // The second angle colours the blend layer: PI is half way round the colour circle, which is
    // cyan, so red is 0 and green and blue are 1. The first angle, 0, is red and goes into the
    // dress material, as the end of the test shows.
    const ColorRGBA blend = TextureOf(layered, "female_dressShape")->GetBlendColor();
    EXPECT_NEAR(blend.r, 0.0f, 1e-5f);
    EXPECT_NEAR(blend.g, 1.0f, 1e-5f);
    EXPECT_NEAR(blend.b, 1.0f, 1e-5f);
    auto* layeredGlass = static_cast<Spatial*>(layered->FindObjectNamed(String("female_glassShape")));
    auto* layeredGlassMaterial = static_cast<MaterialState*>(layeredGlass->GetGlobalState(GlobalState::Material));
    ASSERT_NE(layeredGlassMaterial, nullptr);
    EXPECT_FLOAT_EQ(layeredGlassMaterial->diffuse.a, 0.3f);
    // The extra ski style has no equipment image: its parts lose their
    // textures and show the equipment colour.
    game.mSkiName = String("gold");
    // Style 1 equals the ski count, so with a name set it selects the extra skis.
    Pointer<Node> extra = game.CreateAvatarNode(2, 0, 1, false);
    game.ApplyAvatarAppearance(extra, 0, 1, 0.0f, 0.0f, equipment, false, false);
    auto* extraSki = static_cast<Spatial*>(extra->FindObjectNamed(String("menu_skiShape")));
    ASSERT_NE(extraSki, nullptr);
    EXPECT_EQ(extraSki->GetActiveEffect()->GetTextureCount(), 0);
    EXPECT_NE(extraSki->GetGlobalState(GlobalState::Material), nullptr);

    // Looks again at the avatar coloured live earlier, so this also shows that dressing the extra
    // skis left its material alone.
    auto* layeredDress = static_cast<Spatial*>(layered->FindObjectNamed(String("female_dressShape")));
    auto* hue = static_cast<MaterialState*>(layeredDress->GetGlobalState(GlobalState::Material));
    EXPECT_EQ(hue->diffuse.r, 1.0f);
    EXPECT_EQ(hue->diffuse.g, 0.0f);
}

// The run's state records, in order.
std::vector<std::string> StateRecords(const RaceData& record)
{
    std::vector<std::string> records;
    const KeyEventStream& keys = *record.mpKeyEvents;
    for (int i = 0; i < keys.GetTextRecordCount(); ++i)
    {
        // The record is copied by pointer and length, so a zero byte inside it is kept and no
        // terminator is needed.
        const Array<char>& c = keys.GetTextRecord(i).characters;
        records.emplace_back(c.GetArray(), c.GetArray() + c.GetQuantity());
    }
    return records;
}

// The MD5 of the records one after the other, as hex.
std::string StateDigest(const std::vector<std::string>& records)
{
    // Nothing separates the records, so "ab" then "c" has the same digest as "a" then "bc". A
    // shifted boundary is caught only by comparing the lists themselves.
    std::string bytes;
    for (const std::string& r : records)
        bytes += r;
    unsigned char digest[16];
    ComputeMd5(digest, bytes.data(), bytes.size());
    std::string hex;
    // Room for two hex digits and the null that snprintf adds.
    char two[3];
    for (unsigned char byte : digest)
    {
        std::snprintf(two, sizeof two, "%02x", byte);
        hex += two;
    }
    return hex;
}

// What a run leaves: its state records and the whole world's state digest
// after every step.
struct DemoRunTrace
{
    std::vector<std::string> records;
    // One entry for each step: the step count, a space and 32 hex digits.
    std::vector<std::string> worldDigests;
};

// Runs the scripted demo run to its end. A skier that never finishes, or a
// run gone slow, fails instead of running on: at most 120 s of steps and a
// minute of time.
DemoRunTrace SkiTheDemoRun(DemoData::DemoRun& run)
{
    DemoRunTrace trace;
    // The function returns a value, which rules out the fatal checks, so failures are recorded and
    // the run goes on.
    EXPECT_TRUE(run.GetSkier().IsSetUp());
    const auto began = std::chrono::steady_clock::now();
    // The observer writes into the local trace by reference, so the run must not be stepped again
    // once this function has returned.
    run.SetStepObserver([&trace, &run, began] {
        const PhysicsWorld& world = *run.GetSkier().GetWorld();
        unsigned char digest[16];
        world.ComputeStateDigest(digest);
        // The step count in front makes a skipped or repeated step visible even where the world's
        // state happens to be the same.
        std::string line = std::to_string(world.GetStepCount()) + " ";
        char two[3];
        for (unsigned char byte : digest)
        {
            std::snprintf(two, sizeof two, "%02x", byte);
            line += two;
        }
        trace.worldDigests.push_back(line);
        // The observer returns nothing, so an exception is its way of breaking off. Both the
        // number of steps and real time are limited, since a run can be endless or merely slow.
        if (trace.worldDigests.size() > 12100 || std::chrono::steady_clock::now() - began > std::chrono::seconds(60))
            throw std::runtime_error("the demo run did not end in time");
    });
    run.RunToEnd(120.0, DemoData::DemoRun::RecordScript(120.0), 0.02, nullptr);
    EXPECT_GT(trace.worldDigests.size(), 100u);
    const RaceData& record = *run.GetSkier().GetRecord();
    // Tells a skier who reached the finish from one whose run simply used up its time.
    EXPECT_EQ(record.mStatus, RaceData::Finished);
    trace.records = StateRecords(record);
    return trace;
}

// The index of the first entry in which the lists part; the shorter
// length when one begins the other.
std::size_t FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b)
{
    // For the lists p, q, r and p, x, r the result is 1. For p, q and p, q, r it is 2, the full
    // length of the first, so a caller must compare the lengths too before calling the lists
    // equal.
    std::size_t same = 0;
    while (same < a.size() && same < b.size() && a[same] == b[same])
        ++same;
    return same;
}

// Skis the same run twice, once with the demo tools' own settings and once with the scene the game
// loaded. Equal worlds prove that the new way of loading changes nothing in the physics.
TEST_F(GameAvatarTest, ASkierOfTheLoadedSceneSkisTheDemoRunAsBefore)
{
    std::string error;
    ASSERT_TRUE(EditionTesting::WriteDemoDataSet(directory, error)) << error;
    DemoData::DemoDataSet data;
    ASSERT_TRUE(data.Load(directory, error)) << error;

    // The run of the demo tools, whose skier copies the data set's scene and
    // adds the clips to each copy.
    DemoRunTrace before;
    {
        DemoData::DemoRun run(data, 0, 1234);
        before = SkiTheDemoRun(run);
    }
    ASSERT_FALSE(before.records.empty());
    // Pins the first run to a known result. Without it, a change that altered both runs alike
    // would pass the comparison below. A deliberate change to the physics or the demo data calls
    // for a new value here.
    ASSERT_EQ(StateDigest(before.records), "e0ceee26e5595a687685ae1e16ed2faf");

    // The game's: the scene and its clips come through the loading state
    // only, the clips into the shared skeleton, which every skier copies.
    Game game;
    game.mDressCount = 1;
    game.mSkiCount = 1;
    ASSERT_TRUE(tasks->Start());
    state->load1 = [&] { game.LoadAvatarTextures(*state); };
    state->load2 = [&] { game.LoadSkierScene(*state); };
    ASSERT_TRUE(RunUntilDone(20000));
    ASSERT_TRUE(game.mpSkierScene);
    // Takes the scene and clips away from the data set, so the second run can't quietly use them
    // and has to copy what the game loaded.
    data.skierScene = nullptr;
    data.skierClips.clear();
    ASSERT_EQ(AvatarSettings::Get(), &game);
    // The race modes reach the same load steps through their host.
    EXPECT_EQ(RaceHost::Get(), static_cast<RaceHost*>(&game));
    // The demo tools' indices are the reference. If a group started elsewhere, the skier would
    // play other clips and the runs would part for that reason alone, so this is checked first.
    const AvatarSettings::SkierAnimations expected = DemoData::SkierSceneBuilder::Animations();
    const AvatarSettings::SkierAnimations& loaded = game.GetSkierAnimations();
    EXPECT_EQ(loaded.poseGridFirst, expected.poseGridFirst);
    EXPECT_EQ(loaded.jumpGridFirst, expected.jumpGridFirst);
    EXPECT_EQ(loaded.finishFirst, expected.finishFirst);
    EXPECT_EQ(loaded.startFirst, expected.startFirst);
    EXPECT_EQ(loaded.missFlagAnimation, expected.missFlagAnimation);
    EXPECT_EQ(loaded.lookBackAnimation, expected.lookBackAnimation);

    // The data, the two numbers and the script are the same as before; only the source of the
    // settings differs.
    DemoData::DemoRun run(data, 0, 1234, DemoData::DemoRun::InstalledSettings{});
    const DemoRunTrace after = SkiTheDemoRun(run);
    // Step by step the same world, to the last bit, and the same records.
    const std::size_t step = FirstDifference(before.worldDigests, after.worldDigests);
    // Reaching the full length means the first list begins the second, and the equal sizes checked
    // next then make them identical. The index counts from 0, so the message adds 1.
    EXPECT_EQ(step, before.worldDigests.size()) << "the worlds part after step " << step + 1;
    EXPECT_EQ(after.worldDigests.size(), before.worldDigests.size());
    const std::size_t record = FirstDifference(before.records, after.records);
    EXPECT_EQ(record, before.records.size()) << "the records part at " << record;
    EXPECT_EQ(after.records.size(), before.records.size());
    EXPECT_EQ(StateDigest(after.records), StateDigest(before.records));
}

// The files every texture of the node's parts names (image and alpha).
void CollectTextureFiles(Spatial* spatial, std::vector<std::string>& files)
{
    // A node may have empty child slots, and the recursion below passes them on as they are.
    if (!spatial)
        return;
    if (Effect* effect = spatial->GetActiveEffect())
    {
        for (int i = 0; i < effect->GetTextureCount(); ++i)
        {
            Pointer<SceneObject> image = effect->GetTexture(i)->GetImage();
            if (!image || !image->IsKindOf(FileImageDefinition::ClassType()))
                continue;
            auto* definition = static_cast<FileImageDefinition*>(image.Get());
            // A texture can name two files. The alpha file is often absent, as null or as empty
            // text, and is then left out. A file used by several parts is listed once for each
            // use.
            for (const char* file : {definition->GetImageFile().GetText(), definition->GetAlphaFile().GetText()})
            {
                if (file && *file)
                    files.emplace_back(file);
            }
        }
    }
    if (spatial->IsKindOf(Node::ClassType()))
    {
        auto* node = static_cast<Node*>(spatial);
        for (int i = 0; i < node->GetQuantity(); ++i)
            CollectTextureFiles(node->GetChild(i).Get(), files);
    }
}

// Goes the whole way from a generated edition on disk: configuration, loading, names in the scene,
// sounds, pictures, colouring and the camera view of the skis. The capture started before loading
// is read at the very end, so a complaint from any stage counts.
TEST_F(GameAvatarTest, TheGeneratedEditionsSkierAssemblesInEveryStyle)
{
    std::string error;
    ASSERT_TRUE(EditionTesting::WriteDemoDataSet(directory, error)) << error;
    // The avatar as the game reads it from the edition's configuration.
    auto* document = new TiXmlDocument("AppConfig.xml");
    ASSERT_TRUE(document->LoadFile());
    AppConfig config(document);
    ParameterList parameters;
    // The edition is handed over before the avatar is asked for, because the configuration answers
    // for the context it was given.
    parameters.Set(String("edition"), String("demo"));
    ASSERT_TRUE(config.SetAppContext(&parameters));
    Game game;
    ASSERT_TRUE(config.GetAvatar(game.mDressCount, game.mDressName, game.mSkiCount, game.mSkiName, game.mShirtName,
                                 game.mHelmetName));
    // More than one numbered style and a name for the extra one are required, so that the loops
    // below really reach both kinds.
    ASSERT_GT(game.mDressCount, 1);
    ASSERT_GT(game.mSkiCount, 1);
    ASSERT_GT(game.mDressName.GetLength(), 0);
    ASSERT_GT(game.mSkiName.GetLength(), 0);

    LineCapture log;
    ASSERT_TRUE(tasks->Start());
    state->load1 = [&] { game.LoadAvatarTextures(*state); };
    state->load2 = [&] { game.LoadSkierScene(*state); };
    ASSERT_TRUE(RunUntilDone(20000));
    ASSERT_TRUE(game.mpSkierScene);
    // The state being done covers only its own loaders, which don't include the image loaders.
    // Waiting here lets the pictures and the palette arrive before they are checked.
    tasks->WaitUntilIdle();

    // Every name the assembly and the race skier look up.
    for (const char* name :
         {"bkn_c", "kfr_c", "ctrl_stk_r", "ctrl_stk_l", "frs_r", "frs_l", "skier_male", "skier_female",
          "male_dressShape", "female_dressShape", "male_helmetShape", "female_helmetShape", "skier_shadow",
          "skier_ghost", "skier_both", "shoes", "sounds", "sounds_ski", "skier_game", "game_ski", "game_pole",
          "skier_menu", "menu_ski", "menu_skiShape", "menu_poleShape", "cameras", "cam_guiShape1", "cam_guiShape2",
          "skier_collisionbox_mesh"})
        EXPECT_NE(game.mpSkierScene->FindObjectNamed(String(name)), nullptr) << name;
    auto* skeleton = static_cast<Bone*>(game.mpSkierScene->FindObjectNamed(String("bkn_c")));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->GetMixer()->GetAnimationCount(), 57);
    EXPECT_EQ(game.mAnimLookBack, 56);

    // The skier's sound nodes, copied to the head bone, play samples the
    // edition holds.
    Object* head = game.mpSkierScene->FindObjectNamed(String("kfr_c"));
    ASSERT_NE(head, nullptr);
    for (const char* name :
         {"windNode", "jumpNode", "collision0Node", "collision1Node", "ground0Node", "ground1Node", "ground2Node"})
    {
        // The search starts at the head bone, so it finds the copied sound nodes and can't be
        // satisfied by the originals elsewhere in the scene.
        Object* found = head->FindObjectNamed(String(name));
        ASSERT_TRUE(found && found->IsKindOf(SoundNode::ClassType())) << name;
        Channel* channel = static_cast<SoundNode*>(found)->GetChannel();
        ASSERT_NE(channel, nullptr) << name;
        auto* sample = dynamic_cast<Sample*>(channel->GetSource());
        ASSERT_NE(sample, nullptr) << name;
        EXPECT_TRUE(std::filesystem::is_regular_file(directory + "/" + sample->fileName.GetText())) << name;
    }

    // The equipment palette came with them: the first skier dressed shows
    // his equipment's colour, not the white that stands in for a palette
    // still loading.
    ASSERT_NE(game.GetEquipPaletteImage(), nullptr);
    const ColorRGBA equipment = game.GetEquipColor(74, 26, 0);
    // Only pure white fails; a colour with one channel below 1 passes.
    EXPECT_FALSE(equipment.r == 1.0f && equipment.g == 1.0f && equipment.b == 1.0f);

    // Every style's pictures were there and decoded.
    for (int style = 0; style < game.mDressCount; ++style)
    {
        EXPECT_NE(game.GetDressBlendImage(style), nullptr) << style;
        EXPECT_NE(game.GetDressDetailImage(style), nullptr) << style;
    }
    // The index one past the numbered dresses is the named dress. Only its detail is asked for,
    // since it has no blend picture.
    EXPECT_NE(game.GetDressDetailImage(game.mDressCount), nullptr);
    for (int style = 0; style < game.mSkiCount; ++style)
        EXPECT_NE(game.GetEquipImage(style), nullptr) << style;

    // Coloured live, the shoes show the shoes' picture over the detail
    // colour (decal), as their bake does, not the scene's own texture; a
    // second live colouring keeps that texture and changes the colour.
    {
        const int equipment[3] = {0, 0, 0};
        Pointer<Node> layered = game.CreateAvatarNode(1, 0, 0, true);
        ASSERT_TRUE(layered);
        ASSERT_NE(game.GetShoesImage(), nullptr);
        game.ApplyAvatarAppearance(layered, 0, 0, 0.0f, Math::PI, equipment, false, true);
        Texture* shoes = TextureOf(layered, "shoesShape");
        ASSERT_NE(shoes, nullptr);
        EXPECT_EQ(shoes->GetImage().Get(), game.GetShoesImage());
        EXPECT_EQ(shoes->GetApplyMode(), 1);
        // Only the second angle changes, from PI to 0, so the shoes go from cyan to red while the
        // texture object stays the same.
        game.ApplyAvatarAppearance(layered, 0, 0, 0.0f, 0.0f, equipment, false, true);
        EXPECT_EQ(TextureOf(layered, "shoesShape"), shoes);
        auto* shoesPart = static_cast<Spatial*>(layered->FindObjectNamed(String("shoesShape")));
        auto* shoesColour = static_cast<MaterialState*>(shoesPart->GetGlobalState(GlobalState::Material));
        ASSERT_NE(shoesColour, nullptr);
        EXPECT_NEAR(shoesColour->diffuse.r, 1.0f, 1e-5f) << "the hue 0 is red";
    }

    // The menu avatars of both genders and the ski displays in every style
    // name only files the edition holds.
    std::vector<std::string> files;
    // Type 0 is the male avatar, 1 the female and 2 the skis alone. Every combination with the
    // dress and ski styles is built, as a wrong file name may show up in just one of them.
    for (int type = 0; type <= 2; ++type)
        for (int suit = 0; suit < game.GetSuitStyleCount(); ++suit)
            for (int ski = 0; ski < game.GetSkiStyleCount(); ++ski)
            {
                Pointer<Node> avatar = game.CreateAvatarNode(type, suit, ski, true);
                ASSERT_TRUE(avatar) << type << " " << suit << " " << ski;
                CollectTextureFiles(avatar, files);
            }
    for (int ski = 0; ski < game.GetSkiStyleCount(); ++ski)
    {
        Pointer<Node> display = game.CreateSki(ski);
        ASSERT_TRUE(display) << ski;
        CollectTextureFiles(display, files);
        // The start menus look at the display through "cam_guiShape2": both
        // ends of the ski (2 m along its z) lie in that view, far enough apart
        // to be seen.
        display->UpdateTransformsAndBounds(0.0, true);
        auto* camera = dynamic_cast<Camera*>(display->FindObjectNamed(String("cam_guiShape2")));
        auto* shape = dynamic_cast<Spatial*>(display->FindObjectNamed(String("menu_skiShape")));
        ASSERT_TRUE(camera && shape) << ski;
        float rMin = 0.0f, rMax = 0.0f, uMin = 0.0f, uMax = 0.0f, dMin = 0.0f, dMax = 0.0f;
        camera->GetFrustum(rMin, rMax, uMin, uMax, dMin, dMax);
        // The columns serve as the camera's axes: 0 runs across, 1 up and 2 along the view.
        const Matrix3f& axes = camera->world.GetRotate();
        float ends[2] = {0.0f, 0.0f};
        for (int end = 0; end < 2; ++end)
        {
            // The two ends lie at -1 and 1 on the ski's own z axis and are moved into the world by
            // its transform.
            const Vector3f point = shape->world.ApplyForward(Vector3f(0.0f, -0.01f, end == 0 ? -1.0f : 1.0f));
            const Vector3f toPoint = point - camera->world.GetTranslate();
            const float depth = toPoint.Dot(axes.GetColumn(2));
            // Must hold before the division below: a point behind the camera would be mirrored
            // into the view and could pass as visible.
            ASSERT_GT(depth, dMin) << ski;
            EXPECT_LT(depth, dMax) << ski;
            // Projects the point onto the near plane, where the frustum's limits are measured. A
            // point 1.0 to the side at depth 2.0, with the near plane at 0.1, lands at 0.05.
            ends[end] = toPoint.Dot(axes.GetColumn(0)) * dMin / depth;
            const float up = toPoint.Dot(axes.GetColumn(1)) * dMin / depth;
            EXPECT_TRUE(ends[end] >= rMin && ends[end] <= rMax) << ski << ": end " << end << " across " << ends[end];
            EXPECT_TRUE(up >= uMin && up <= uMax) << ski << ": end " << end << " up " << up;
        }
        // The ends must lie more than 30 percent of the view's width apart. In a view from -0.05
        // to 0.05 that is more than 0.03.
        EXPECT_GT(std::fabs(ends[1] - ends[0]), 0.3f * (rMax - rMin)) << ski << ": too small to be seen";
    }
    // An empty list would let the loop below pass without checking anything.
    ASSERT_FALSE(files.empty());
    for (const std::string& file : files)
        EXPECT_TRUE(std::filesystem::is_regular_file(directory + "/" + file)) << file;
    // Checks the other direction as well: each picture the generator lists must exist, even if no
    // avatar built above names it.
    for (const std::string& file : DemoData::SkierTextures::Files())
        EXPECT_TRUE(std::filesystem::is_regular_file(directory + "/" + file)) << file;
    for (const std::string& line : log.Lines())
    {
        // Plain text search, sensitive to case. A new log line that contains one of these words
        // fails the test even if it reports no trouble.
        for (const char* fault : {"can not", "cannot", "not found", "failed", "missing", "no skier", "no avatar"})
            EXPECT_EQ(line.find(fault), std::string::npos) << line;
    }
}

} // namespace
