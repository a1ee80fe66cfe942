#include "game/app/menu/MenuSkierPreview.h"

#include "engine/foundation/math/Maths.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/scene/animation/Animation.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/animation/Mixer.h"
#include "engine/scene/camera/Light.h"

#include <gtest/gtest.h>

#include <cmath>

namespace SkierPreviewTesting
{

using Fm3::Pointer;

// A mixer that tells the phase its channel of a clip holds.
class PhaseMixer : public Fm3::Mixer
{
public:
    // The phase of the clip's channel; -1 when none plays it.
    float Phase(int i) const
    {
        const int c = FindChannel(GetAnimation(i).Get());
        return c < 0 ? -1.0f : channels[c].phase;
    }
};

// A skeleton bone with a mixer of the test's own.
class MixerBone : public Fm3::Bone
{
public:
    explicit MixerBone(Fm3::Mixer* own) { mixer = own; }
};

// A skier node with the bone "bkn_c" whose mixer holds an "idle" clip and
// the "menu" clip (empty clips: their duration is 0).
struct SkierNode
{
    SkierNode()
    {
        node->SetName(Fm3::String("male"));
        for (const char* name : {"idle", "menu"})
        {
            Pointer<Fm3::Animation> clip(new Fm3::Animation);
            clip->SetName(Fm3::String(name));
            mixer->AddAnimation(clip);
        }
        Pointer<MixerBone> bone(new MixerBone(mixer));
        bone->SetName(Fm3::String("bkn_c"));
        node->AttachChild(bone);
    }

    Pointer<PhaseMixer> mixer{new PhaseMixer};
    Pointer<Fm3::Node> node{new Fm3::Node};
};

float Angle(const Fm3::Matrix3f& rotation)
{
    // The rotation about (0, 1, 0): its first column is (cos, 0, -sin).
    const Fm3::Vector3f x = rotation.GetColumn(0);
    return std::atan2(-x.z, x.x);
}

TEST(MenuSkierPreview, TheFirstSkierShownMakesTheLitRootAndLaterOnesTakeOverTheAngle)
{
    MenuSkierPreview preview;
    SkierNode first;
    preview.Show(first.node, true);
    Fm3::Node* root = preview.GetRoot();
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(preview.GetDisplayed(), first.node.Get());
    EXPECT_EQ(first.node->GetParent(), root);
    ASSERT_EQ(root->GetLightCount(), 1);
    Fm3::Light* light = root->GetLightAt(0);
    EXPECT_EQ(light->GetLightType(), Fm3::Light::Directional);
    const Fm3::Vector3f direction = light->GetDirection();
    const float length = std::sqrt(0.25f + 2.25f);
    EXPECT_NEAR(direction.x, -0.5f / length, 1e-5f);
    EXPECT_NEAR(direction.y, 0.0f, 1e-5f);
    EXPECT_NEAR(direction.z, -1.5f / length, 1e-5f);
    for (const Fm3::ColorRGBA& colour : {light->GetAmbient(), light->GetDiffuse(), light->GetSpecular()})
    {
        EXPECT_EQ(colour.r, 1.0f);
        EXPECT_EQ(colour.g, 1.0f);
        EXPECT_EQ(colour.b, 1.0f);
        EXPECT_EQ(colour.a, 1.0f);
    }

    // Half a turn per second, either way.
    preview.SetTurnDirection(1);
    preview.Turn(0.25);
    EXPECT_NEAR(Angle(first.node->local.GetRotate()), 0.25f * Fm3::Math::PI, 1e-5f);
    preview.SetTurnDirection(-1);
    preview.Turn(0.125);
    EXPECT_NEAR(Angle(first.node->local.GetRotate()), 0.125f * Fm3::Math::PI, 1e-5f);

    // A rebuilt skier keeps the angle; the old one leaves the root, which
    // keeps its one light.
    SkierNode second;
    preview.Show(second.node, true);
    EXPECT_EQ(preview.GetRoot(), root);
    EXPECT_EQ(preview.GetDisplayed(), second.node.Get());
    EXPECT_EQ(first.node->GetParent(), nullptr);
    EXPECT_EQ(second.node->GetParent(), root);
    EXPECT_EQ(root->GetLightCount(), 1);
    EXPECT_NEAR(Angle(second.node->local.GetRotate()), 0.125f * Fm3::Math::PI, 1e-5f);
    // Shown without taking the angle over, a skier faces its own way.
    SkierNode third;
    preview.Show(third.node, false);
    EXPECT_NEAR(Angle(third.node->local.GetRotate()), 0.0f, 1e-5f);
    EXPECT_EQ(second.node->GetParent(), nullptr);

    preview.Release();
    EXPECT_EQ(preview.GetRoot(), nullptr);
    EXPECT_EQ(preview.GetDisplayed(), nullptr);
}

TEST(MenuSkierPreview, APendingSkierIsShownOnceAndForgotten)
{
    MenuSkierPreview preview;
    EXPECT_FALSE(preview.ShowPendingWhenIdle(true));
    SkierNode first;
    SkierNode newer;
    preview.SetPending(first.node);
    preview.SetPending(newer.node);
    // Without background work pending the newest one shows at once.
    EXPECT_TRUE(preview.ShowPendingWhenIdle(true));
    EXPECT_EQ(preview.GetDisplayed(), newer.node.Get());
    EXPECT_EQ(preview.GetPending(), nullptr);
    EXPECT_FALSE(preview.ShowPendingWhenIdle(true));
}

struct AnimateCase
{
    const char* name;
    double duration;
    std::vector<double> frames;
    float time;
    float phase;
};

// A clip of a given duration: the stream form's field set directly.
class TimedAnimation : public Fm3::Animation
{
public:
    TimedAnimation(const char* clipName, double seconds)
    {
        SetName(Fm3::String(clipName));
        duration = seconds;
    }
};

TEST(MenuSkierPreview, TheMenuAnimationAdvancesByPhaseAndWrapsAtItsDuration)
{
    const AnimateCase cases[] = {
        {"within", 2.0, {0.5}, 0.5f, 0.25f},
        {"at the end", 2.0, {1.0, 1.0}, 2.0f, 1.0f},
        {"beyond the end", 2.0, {1.5, 1.0}, 0.5f, 0.25f},
        {"many turns in one frame", 2.0, {7.0}, 1.0f, 0.5f},
        // Nothing to wrap at: the clip stays at its start (no NaN).
        {"no duration", 0.0, {0.5, 0.7}, 0.0f, 0.0f},
    };
    for (const AnimateCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pointer<PhaseMixer> mixer(new PhaseMixer);
        mixer->AddAnimation(Pointer<Fm3::Animation>(new TimedAnimation("idle", 3.0)));
        mixer->AddAnimation(Pointer<Fm3::Animation>(new TimedAnimation("menu", c.duration)));
        Pointer<MixerBone> bone(new MixerBone(mixer));
        bone->SetName(Fm3::String("bkn_c"));
        Pointer<Fm3::Node> node(new Fm3::Node);
        node->AttachChild(bone);
        MenuSkierPreview preview;
        preview.Show(node, true);
        preview.FindAnimation();
        EXPECT_EQ(preview.GetAnimationIndex(), 1);
        EXPECT_EQ(preview.GetAnimationDuration(), static_cast<float>(c.duration));
        EXPECT_EQ(preview.GetAnimationTime(), 0.0f);
        preview.PoseAnimation();
        for (double frame : c.frames)
            preview.Animate(frame);
        EXPECT_NEAR(preview.GetAnimationTime(), c.time, 1e-5f);
        EXPECT_NEAR(mixer->Phase(1), c.phase, 1e-5f);
        EXPECT_FALSE(std::isnan(mixer->Phase(1)));
    }
}

TEST(MenuSkierPreview, ASkierWithoutTheMenuAnimationOrASkeletonReadsIndexZeroAndDurationOne)
{
    MenuSkierPreview preview;
    Pointer<Fm3::Node> bare(new Fm3::Node);
    preview.Show(bare, true);
    preview.SetAnimationTime(0.25f);
    preview.FindAnimation();
    EXPECT_EQ(preview.GetAnimationIndex(), 0);
    EXPECT_EQ(preview.GetAnimationDuration(), 1.0f);
    // Nothing to animate: the time stands.
    preview.Animate(0.5);
    EXPECT_EQ(preview.GetAnimationTime(), 0.25f);

    Pointer<PhaseMixer> mixer(new PhaseMixer);
    Pointer<Fm3::Animation> other(new TimedAnimation("idle", 3.0));
    mixer->AddAnimation(other);
    Pointer<MixerBone> bone(new MixerBone(mixer));
    bone->SetName(Fm3::String("bkn_c"));
    Pointer<Fm3::Node> skier(new Fm3::Node);
    skier->AttachChild(bone);
    preview.Show(skier, true);
    preview.FindAnimation();
    EXPECT_EQ(preview.GetAnimationIndex(), 0);
    EXPECT_EQ(preview.GetAnimationDuration(), 1.0f);
}

} // namespace SkierPreviewTesting
