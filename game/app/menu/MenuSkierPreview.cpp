/*
 * Builds, lights, swaps and animates the skier shown in a menu page's model element. A page sets
 * the model element before the first Show, because that call alone hands over the root. New nodes
 * normally go through SetPending and are swapped in by ShowPendingWhenIdle, called repeatedly
 * until the background work is done. The animation methods act on the mixer of the displayed node,
 * so FindAnimation has to run again after a swap before the index and duration can be relied on.
 */
#include "game/app/menu/MenuSkierPreview.h"

#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/math/Maths.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/gui/widget/GuiModel.h"
#include "engine/runtime/app/Application.h"
#include "engine/runtime/system/System.h"
#include "engine/runtime/system/TaskManager.h"
#include "engine/scene/animation/Animation.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/animation/Mixer.h"
#include "engine/scene/camera/Light.h"
#include "game/app/Game.h"

#include <cmath>

using Fm3::Pointer;
using Fm3::String;

Pointer<Fm3::Node> MenuSkierPreview::Build(Game* game, const Look& look, bool colourBlend, bool live)
{
    if (!game)
        return Pointer<Fm3::Node>();
    Pointer<Fm3::Node> node = game->CreateAvatarNode(look.gender, look.suitStyle, look.skiStyle, colourBlend);
    if (!node)
        return node;
    // Colouring comes before preparing, so that the renderer's resources are selected for the node
    // with its final appearance.
    Colour(game, node, look, live);
    Prepare(node);
    return node;
}

void MenuSkierPreview::Colour(Game* game, Fm3::Node* node, const Look& look, bool live)
{
    if (game && node)
        game->ApplyAvatarAppearance(node, look.suitStyle, look.skiStyle, look.suitHue, look.detailHue, look.ski,
                                    false, live);
}

void MenuSkierPreview::Prepare(Fm3::Spatial* node)
{
    Fm3::Renderer* renderer = Fm3::System::CurrentRenderer();
    if (node && renderer)
        node->SelectEffect(renderer, Fm3::System::CurrentSoundRenderer());
}

bool MenuSkierPreview::IsIdle()
{
    Fm3::System* system = Fm3::System::Current();
    Fm3::TaskManager* tasks = system ? system->GetTaskManager() : nullptr;
    // A missing task manager counts as idle; otherwise a pending skier would wait forever.
    return !tasks || tasks->IsIdle();
}

Fm3::Mixer* MenuSkierPreview::MixerOf(Fm3::Node* node)
{
    Pointer<Fm3::Spatial> bone = node ? node->FindChild(String(BoneName)) : Pointer<Fm3::Spatial>();
    // The type is checked before the static cast, as a child with the right name need not be a
    // bone.
    if (!bone || !bone->IsKindOf(Fm3::Bone::ClassType()))
        return nullptr;
    return static_cast<Fm3::Bone*>(bone.Get())->GetMixer().Get();
}

void MenuSkierPreview::Show(Fm3::Node* node, bool keepRotation)
{
    // A missing root marks the first call. Release clears the root, so the next Show builds a new
    // one with a new light.
    const bool first = !root;
    if (first)
    {
        root = new Fm3::Node;
        Pointer<Fm3::Light> light(new Fm3::Light(Fm3::Light::Directional));
        // Normalising divides by the length, about 1.58, which gives roughly (-0.32, 0, -0.95).
        Fm3::Vector3f direction(-0.5f, -0.0f, -1.5f);
        direction.Normalize();
        light->SetDirection(direction);
        const Fm3::ColorRGBA white(1.0f, 1.0f, 1.0f, 1.0f);
        light->SetAmbient(white);
        light->SetDiffuse(white);
        light->SetSpecular(white);
        root->AttachLight(light);
    }
    // The old node must leave the root before displayed is overwritten, or both skiers would stay
    // in the scene. A null node just removes the old one.
    Pointer<Fm3::Node> old = displayed;
    if (old)
        root->DetachChild(old);
    if (node && old && keepRotation)
        node->local.SetRotate(old->local.GetRotate());
    displayed = node;
    if (node)
        root->AttachChild(node);
    // The camera lies in the skier's scene: the model element takes the
    // root once it holds the first skier.
    if (first && model)
    {
        model->SetModel(root, String(CameraName));
        model->UpdateCamera(true);
    }
}

bool MenuSkierPreview::ShowPendingWhenIdle(bool keepRotation, Fm3::Node* alsoPrepare)
{
    // False means not shown yet: the pending node is kept and the caller can try again next frame.
    if (!pending || !IsIdle())
        return false;
    Prepare(alsoPrepare);
    Prepare(pending);
    // Preparing can itself start background work, so idleness is tested a second time. If tasks
    // are running now, the old skier stays visible until a later call.
    if (!IsIdle())
        return false;
    Pointer<Fm3::Node> node = pending;
    pending = nullptr;
    Show(node, keepRotation);
    return true;
}

void MenuSkierPreview::FindAnimation()
{
    // The defaults are set first, so a skeleton without a mixer or without the clip does not keep
    // values from the previous skier. With several clips of that name the first one wins.
    animationIndex = 0;
    animationDuration = 1.0f;
    Fm3::Mixer* mixer = MixerOf(displayed);
    if (!mixer)
        return;
    for (int i = 0; i < mixer->GetAnimationCount(); ++i)
    {
        Pointer<Fm3::Animation> clip = mixer->GetAnimation(i);
        if (clip && clip->GetName() == String(AnimationName))
        {
            animationIndex = i;
            animationDuration = static_cast<float>(clip->GetDuration());
            return;
        }
    }
}

void MenuSkierPreview::PoseAnimation()
{
    // Uses the index found by FindAnimation, whereas playing and stopping go by name and do not
    // depend on it.
    if (Fm3::Mixer* mixer = MixerOf(displayed))
        mixer->PoseAnimation(animationIndex, 1.0f, 0.0f);
}

void MenuSkierPreview::PlayAnimation()
{
    if (Fm3::Mixer* mixer = MixerOf(displayed))
        mixer->PlayAnimationByName(String(AnimationName), true, 1.0f, 0.0f, 1.0f, 0.0f, false);
}

void MenuSkierPreview::StopAnimation()
{
    if (Fm3::Mixer* mixer = MixerOf(displayed))
        mixer->StopAnimationByName(String(AnimationName));
}

void MenuSkierPreview::Animate(double frameTime)
{
    Fm3::Mixer* mixer = MixerOf(displayed);
    if (!mixer)
        return;
    // Without a duration there is nothing to wrap at (the remainder would
    // not be a number): the animation stays at its start.
    if (!(animationDuration > 0.0f))
    {
        // The negated comparison also catches a duration that is not a number.
        animationTime = 0.0f;
        mixer->SetAnimationPhase(animationIndex, 0.0f);
        return;
    }
    animationTime += static_cast<float>(frameTime);
    // With a duration of 2, a time of 1.9 and a frame of 0.3, the sum 2.2 wraps to 0.2 and the
    // phase becomes 0.1. A time exactly equal to the duration is not wrapped and gives phase 1.
    if (animationTime > animationDuration)
        animationTime = std::fmod(animationTime, animationDuration);
    mixer->SetAnimationPhase(animationIndex, animationTime / animationDuration);
}

void MenuSkierPreview::Turn(double frameTime)
{
    if (!displayed || turnDirection == 0)
        return;
    // For direction 1 and a frame of 0.02 seconds the step is about 0.063 radians, or 3.6 degrees,
    // so a full turn takes two seconds at any frame rate.
    const float angle = static_cast<float>(turnDirection) * Fm3::Math::PI * static_cast<float>(frameTime);
    const Fm3::Matrix3f step(Fm3::Vector3f(0.0f, 1.0f, 0.0f), angle);
    displayed->local.SetRotate(displayed->local.GetRotate() * step);
}

void MenuSkierPreview::UpdateModel()
{
    if (!model)
        return;
    Fm3::System* system = Fm3::System::Current();
    Fm3::Application* application = system ? system->GetApplication() : nullptr;
    model->UpdateModel(application ? application->GetTime() : 0.0);
}

void MenuSkierPreview::Cull()
{
    // The flag is set on the scene held by the model element, not on the displayed node, and no
    // method here resets it.
    if (Fm3::Node* scene = model ? model->GetModel() : nullptr)
        scene->forceCull = true;
}

void MenuSkierPreview::Release()
{
    // The turn direction and animation values survive, but the model element is forgotten, so
    // SetModel is needed again before the next Show.
    displayed = nullptr;
    pending = nullptr;
    model = nullptr;
    root = nullptr;
}
