// The game's avatar loading: the skier scene, its animations and the
// avatar images, queued and taken over through a loading state.
#include "game/app/Game.h"

#include "engine/foundation/log/Log.h"
#include "engine/platform/loading/ImageLoaderCreation.h"
#include "engine/platform/loading/StateLoadingLegacy.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/animation/Animation.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/render/Renderer.h"
#include "engine/scene/texture/FileImageDefinition.h"

#include <cstdio>
#include <string>

namespace
{

using namespace Fm3;

const char SkierScenePath[] = "scene/skier/skier";
const char AnimationFolder[] = "scene/skier/ani/";
const char TextureFolder[] = "textures/skier/";

String TextureFile(const std::string& name)
{
    return String((TextureFolder + name).c_str());
}

// A loader of the image (and its alpha file, when named) on the running
// system's task manager.
Pointer<ImageLoader> QueueImage(const String& image, const String& alpha)
{
    System* system = System::Current();
    Pointer<FileImageDefinition> definition(new FileImageDefinition(image, alpha));
    return CreateImageLoader(system ? system->GetFileIO() : nullptr, definition, 0, 0, false,
                             system ? system->GetTaskManager() : nullptr);
}

Node* FindNode(Node* root, const char* name)
{
    Object* found = root ? root->FindObjectNamed(String(name)) : nullptr;
    return found && found->IsKindOf(Node::ClassType()) ? static_cast<Node*>(found) : nullptr;
}

} // namespace

void Game::LoadAvatarTextures(StateLoadingLegacy& state)
{
    if (mpSkierScene)
        return;
    state.AddStreamLoader(String(SkierScenePath));
    state.AddStreamLoader(String((std::string(AnimationFolder) + "menu").c_str()));
    for (int i = 0; i < mDressCount; ++i)
    {
        const std::string number = std::to_string(i);
        mDressBlendLoaders.Append(QueueImage(TextureFile("dress_colorblend" + number + ".jpg"), String()));
        mDressDetailLoaders.Append(QueueImage(TextureFile("dress_detail" + number + "_color.jpg"),
                                              TextureFile("dress_detail" + number + "_alpha.png")));
    }
    if (mDressName.GetLength() > 0)
    {
        const std::string name = mDressName.GetText();
        mDressBlendLoaders.Append(Pointer<ImageLoader>());
        mDressDetailLoaders.Append(QueueImage(TextureFile("dress_detail_" + name + "_color.jpg"),
                                              TextureFile("dress_detail_" + name + "_alpha.png")));
    }
    mpShirtLoader = QueueImage(TextureFile(std::string("shirt_") + (mShirtName.GetText() ? mShirtName.GetText() : "") +
                                       "_color.jpg"),
                               TextureFile("shirt_alpha.png"));
    for (int i = 0; i < mSkiCount; ++i)
    {
        const std::string number = std::to_string(i);
        mEquipLoaders.Append(
            QueueImage(TextureFile("equip" + number + "_color.jpg"), TextureFile("equip" + number + "_alpha.png")));
    }
    mpShoesLoader = QueueImage(TextureFile("shoes_color.jpg"), TextureFile("shoes_alpha.png"));
    mpGlovesLoader = QueueImage(TextureFile("gloves_color.jpg"), TextureFile("gloves_alpha.png"));
    // The equipment palette loads with the other pictures, so that the first
    // skier dressed (the menu's or a race's) shows his equipment's colour and
    // not the white that stands in until the palette is there.
    GetEquipPaletteImage();
    LoadSkierAnimations(true, nullptr, state);
}

void Game::LoadSkierScene(StateLoadingLegacy& state)
{
    if (mpSkierScene)
        return;
    Array<String> none(1, 1);
    Object* loaded = state.GetSpatial(String(SkierScenePath), none);
    if (!loaded || !loaded->IsKindOf(Node::ClassType()))
        return;
    mpSkierScene = static_cast<Node*>(loaded);
    mpSkierScene->SetName(String("skiernode"));

    Object* skeleton = mpSkierScene->FindObjectNamed(String("bkn_c"));
    if (skeleton && skeleton->IsKindOf(Bone::ClassType()))
        LoadSkierAnimations(false, static_cast<Bone*>(skeleton)->GetMixer(), state);

    // The modelling tool's cameras go when they hang at the top.
    for (const char* camera : {"persp", "top", "front", "side"})
    {
        Object* found = mpSkierScene->FindObjectNamed(String(camera));
        if (found && found->IsKindOf(Spatial::ClassType()) &&
            static_cast<Spatial*>(found)->GetParent() == mpSkierScene.Get())
            mpSkierScene->DetachChild(static_cast<Spatial*>(found));
    }
    Object* box = mpSkierScene->FindObjectNamed(String("skier_collisionbox_mesh"));
    if (box && box->IsKindOf(Spatial::ClassType()))
        static_cast<Spatial*>(box)->forceCull = true;

    System* system = System::Current();
    if (Renderer* renderer = system ? system->GetRenderer() : nullptr)
        mpSkierScene->SelectEffect(renderer, system->GetSoundRenderer());

    // Copies of the sound nodes ride on the skeleton's "kfr_c".
    Pointer<Spatial> both = mpSkierScene->FindChild(String("skier_both"));
    Node* bothNode = both && both->IsKindOf(Node::ClassType()) ? static_cast<Node*>(both.Get()) : nullptr;
    Node* carrier = FindNode(mpSkierScene, "kfr_c");
    for (const char* name : {"sounds", "sounds_ski"})
    {
        Node* sounds = FindNode(bothNode, name);
        if (!sounds || !carrier)
            continue;
        Pointer<Object> copy = sounds->Copy();
        if (copy && copy->IsKindOf(Spatial::ClassType()))
            carrier->AttachChild(static_cast<Spatial*>(copy.Get()));
    }
}

void Game::LoadSkierAnimations(bool queueOnly, Mixer* mixer, StateLoadingLegacy& state)
{
    const auto begin = [mixer](int& first) {
        if (mixer)
            first = mixer->GetAnimationCount();
    };
    char name[32];
    begin(mAnimFirstH);
    for (unsigned l = 1; l <= 3; ++l)
        for (unsigned h = 1; h <= 3; ++h)
            for (unsigned s = 1; s <= 2; ++s)
                for (unsigned k = 1; k <= 2; ++k)
                {
                    std::snprintf(name, sizeof name, "h%ul%us%uk%u", h, l, s, k);
                    LoadSkierAnimation(String(name), state, queueOnly, mixer);
                }
    begin(mAnimFirstJ);
    for (unsigned j = 1; j <= 3; ++j)
        for (unsigned l = 1; l <= 3; ++l)
        {
            std::snprintf(name, sizeof name, "j%ul%u", j, l);
            LoadSkierAnimation(String(name), state, queueOnly, mixer);
        }
    begin(mAnimFirstFinish);
    for (unsigned i = 1; i <= 6; ++i)
    {
        std::snprintf(name, sizeof name, "ziel_c_0%u", i);
        LoadSkierAnimation(String(name), state, queueOnly, mixer);
    }
    begin(mAnimFirstStart);
    for (unsigned i = 1; i <= 3; ++i)
    {
        std::snprintf(name, sizeof name, "start_c_0%u", i);
        LoadSkierAnimation(String(name), state, queueOnly, mixer);
    }
    begin(mAnimFirstMenu);
    LoadSkierAnimation(String("menu"), state, queueOnly, mixer);
    begin(mAnimMissFlag);
    LoadSkierAnimation(String("SkierMissFlagAnimSource"), state, queueOnly, mixer);
    begin(mAnimLookBack);
    LoadSkierAnimation(String("SkierLookBackAnimSource"), state, queueOnly, mixer);
    if (mixer)
    {
        mSkierAnimations.poseGridFirst = mAnimFirstH;
        mSkierAnimations.jumpGridFirst = mAnimFirstJ;
        mSkierAnimations.finishFirst = mAnimFirstFinish;
        mSkierAnimations.startFirst = mAnimFirstStart;
        mSkierAnimations.missFlagAnimation = mAnimMissFlag;
        mSkierAnimations.lookBackAnimation = mAnimLookBack;
    }
}

void Game::LoadSkierAnimation(const String& name, StateLoadingLegacy& state, bool queueOnly, Mixer* mixer)
{
    const String file = String(AnimationFolder) + name;
    if (queueOnly)
    {
        state.AddStreamLoader(file);
        return;
    }
    Array<String> none(1, 1);
    Animation* animation = state.GetAnimation(file, none);
    if (animation && mixer)
        mixer->AddAnimation(animation);
}

Pointer<Node> Game::CopySkierScene() const
{
    if (!mpSkierScene)
        return Pointer<Node>();
    Pointer<Object> copy = mpSkierScene->Copy();
    if (!copy || !copy->IsKindOf(Node::ClassType()))
        return Pointer<Node>();
    return Pointer<Node>(static_cast<Node*>(copy.Get()));
}
