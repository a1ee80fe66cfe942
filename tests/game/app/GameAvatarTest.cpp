#include "game/app/Game.h"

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
#include "engine/scene/texture/FileImageDefinition.h"
#include "game/physics/skier/SkierNode.h"
#include "tools/demodata/SkierSceneBuilder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

namespace
{

using namespace Fm3;
using namespace SystemDoubles;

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
        system->AdoptTaskManager(tasks);
        state = new LoadingState;
        state->Enter(nullptr);
    }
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
        Write("scene/skier/skier.fmof", scene);
        for (const Pointer<Animation>& clip : DemoData::SkierSceneBuilder::BuildClips())
        {
            const std::string name = clip->GetName().GetText();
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

    bool RunUntilDone(int limit)
    {
        for (int frame = 0; frame < limit && !state->done; ++frame)
        {
            state->Update(0.02);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return state->done;
    }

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

std::string ImageFile(const ImageLoader* loader)
{
    if (!loader || !loader->GetDefinition() || !loader->GetDefinition()->IsKindOf(FileImageDefinition::ClassType()))
        return "";
    return static_cast<FileImageDefinition*>(loader->GetDefinition())->GetImageFile().GetText();
}

std::string AlphaFile(const ImageLoader* loader)
{
    const auto* definition = static_cast<FileImageDefinition*>(loader->GetDefinition());
    return definition->GetAlphaFile().GetText() ? definition->GetAlphaFile().GetText() : "";
}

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
    auto* skeleton = static_cast<Bone*>(game.mpSkierScene->FindObjectNamed(String("bkn_c")));
    ASSERT_NE(skeleton, nullptr);
    EXPECT_EQ(skeleton->GetMixer()->GetAnimationCount(), 57);

    // The skiers copy it through the installed settings.
    ASSERT_EQ(AvatarSettings::Get(), &game);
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

} // namespace
