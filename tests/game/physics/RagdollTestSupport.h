#pragma once

// Test support for the ragdoll: a skier's skeleton generated in code (the
// bone names of the rig with rough rest positions of a skier standing on
// his skis, facing +z), a mixer with a few tiny clips, the rig's shapes and
// the ragdoll the rig builds from them.

#include "engine/scene/AnimationTestSupport.h"
#include "game/physics/ContactTestSupport.h"
#include "game/physics/collision/BoxShape.h"
#include "game/physics/collision/EllipsoidShape.h"
#include "game/physics/ragdoll/Ragdoll.h"
#include "game/physics/ragdoll/RagdollLink.h"
#include "game/physics/ragdoll/RagdollPart.h"
#include "tools/demodata/skier/SkierSceneBuilder.h"

#include <cfloat>
#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace RagdollTesting
{

using namespace Fm3;
using AnimationTesting::BoneBuilder;
using AnimationTesting::ClipBuilder;
using AnimationTesting::MixerBuilder;
using AnimationTesting::TrackBuilder;

inline Quaternionf RotationX(float angle)
{
    return Quaternionf(std::cos(0.5f * angle), std::sin(0.5f * angle), 0.0f, 0.0f);
}

inline Quaternionf RotationZ(float angle)
{
    return Quaternionf(std::cos(0.5f * angle), 0.0f, 0.0f, std::sin(0.5f * angle));
}

// A bone: its name, its parent's name (empty for the root) and its world
// position at rest.
using BoneSpec = DemoData::SkierSceneBuilder::BoneSpec;

// The skeleton's bones, parents before children: a root at the origin, then
// the demo skier's bones but the head "kfr_c", "bkn_c" under the root. The
// right side lies at -x.
inline const std::vector<BoneSpec>& SkierBones()
{
    static const std::vector<BoneSpec> bones = []
    {
        std::vector<BoneSpec> list = {{"root", "", Vector3f(0.0f, 0.0f, 0.0f)}};
        for (BoneSpec spec : DemoData::SkierSceneBuilder::Bones())
        {
            if (std::string(spec.name) == "kfr_c")
                continue;
            if (spec.parent[0] == '\0')
                spec.parent = "root";
            list.push_back(spec);
        }
        return list;
    }();
    return bones;
}

// The equipment nodes under their bones (plain nodes, as in the model): the
// skis "ski1" (right) and "ski2" (left) at the feet, the poles "pole2"
// (right) and "pole1" (left) in the hands, tilted back.
struct EquipmentSpec
{
    const char* name;
    const char* parent;
    Vector3f offset;
    float tilt; // about x
};

inline const std::vector<EquipmentSpec>& SkierEquipment()
{
    static const std::vector<EquipmentSpec> equipment = {
        {"ski1", "frs_r", Vector3f(0.0f, -0.05f, 0.1f), 0.0f},
        {"ski2", "frs_l", Vector3f(0.0f, -0.05f, 0.1f), 0.0f},
        {"pole2", "ctrl_stk_r", Vector3f(0.0f, 0.0f, 0.0f), 1.3f},
        {"pole1", "ctrl_stk_l", Vector3f(0.0f, 0.0f, 0.0f), 1.3f},
    };
    return equipment;
}

// The skeleton: one Bone per name, each with a mixer controller of its name
// that holds the rest pose, all driven by one mixer that the root (index 0)
// runs. Clips: "crouch" bends hips and knees over 1 s, "reach" swings the
// right arm out over 1 s, "bob" lifts the pelvis by 0.1 over 2 s.
struct SkierSkeleton
{
    explicit SkierSkeleton(const Vector3f& origin = Vector3f::ZERO)
    {
        mixer = new MixerBuilder;
        std::vector<MixerController*> drive;
        int index = 0;
        for (const BoneSpec& spec : SkierBones())
        {
            Pointer<Bone> bone(new BoneBuilder(spec.name, index++, mixer));
            const bool isRoot = spec.parent[0] == '\0';
            const Vector3f local = isRoot ? origin : spec.position - Spec(spec.parent).position;
            bone->local.SetTranslate(local);
            bone->local.SetRotate(Matrix3f::IDENTITY);
            MixerController* controller = new MixerController;
            controller->SetName(spec.name);
            controller->SetTranslation(local);
            controller->SetRotation(Matrix3f::IDENTITY);
            bone->AttachController(controller);
            if (isRoot)
                root = bone;
            else
                static_cast<Node*>(nodes.at(spec.parent).Get())->AttachChild(bone);
            nodes[spec.name] = Pointer<Spatial>(bone.Get());
            drive.push_back(controller);
        }
        mixer->Drive(drive);
        for (const EquipmentSpec& spec : SkierEquipment())
        {
            Pointer<Node> node(new Node);
            node->SetName(spec.name);
            node->local.SetTranslate(spec.offset);
            node->local.SetRotate(Matrix3f(Vector3f::UNIT_X, spec.tilt));
            static_cast<Node*>(nodes.at(spec.parent).Get())->AttachChild(node);
            nodes[spec.name] = Pointer<Spatial>(node.Get());
        }

        crouch = AddClip("crouch", 1.0,
                         {{"hft_r", 0.4f}, {"hft_l", 0.4f}, {"kni_r", -0.8f}, {"kni_l", -0.8f}}, nullptr);
        reach = AddClip("reach", 1.0, {}, "slt_2_r");
        bob = AddClip("bob", 2.0, {}, "bkn_c");
        Pose(0.0);
    }

    static const BoneSpec& Spec(const std::string& name)
    {
        for (const BoneSpec& spec : SkierBones())
        {
            if (name == spec.name)
                return spec;
        }
        return SkierBones().front();
    }

    // A bone's rest translation relative to its parent.
    static Vector3f RestLocal(const std::string& name)
    {
        const BoneSpec& spec = Spec(name);
        return spec.parent[0] == '\0' ? spec.position : spec.position - Spec(spec.parent).position;
    }

    // A clip that turns each named bone about x from rest to its angle, and
    // either swings the named arm bone about z by -1 or lifts the named
    // bone by 0.1, over the duration.
    int AddClip(const char* name, double duration, const std::vector<std::pair<const char*, float>>& bends,
                const char* other)
    {
        ClipBuilder* clip = new ClipBuilder(name, duration);
        for (const auto& [bone, angle] : bends)
        {
            TrackBuilder* track = new TrackBuilder;
            track->Key(0.0, RestLocal(bone)).Key(duration, RestLocal(bone), RotationX(angle));
            clip->Track(bone, track);
        }
        if (other)
        {
            TrackBuilder* track = new TrackBuilder;
            const Vector3f rest = RestLocal(other);
            if (std::string(name) == "reach")
                track->Key(0.0, rest).Key(duration, rest, RotationZ(-1.0f));
            else
                track->Key(0.0, rest).Key(duration, rest + Vector3f(0.0f, 0.1f, 0.0f));
            clip->Track(other, track);
        }
        mixer->AddAnimation(Pointer<Animation>(clip));
        return mixer->GetAnimationCount() - 1;
    }

    // The scene update of the skeleton at time; with the mixer or without.
    void Pose(double time, bool runMixer = true)
    {
        root->SetUpdateMixer(runMixer);
        root->UpdateTransformsAndBounds(time, true);
        root->SetUpdateMixer(true);
    }

    Spatial* operator[](const std::string& name) const { return nodes.at(name).Get(); }
    Bone* GetBone(const std::string& name) const { return static_cast<Bone*>(nodes.at(name).Get()); }

    Pointer<MixerBuilder> mixer;
    Pointer<Bone> root;
    std::map<std::string, Pointer<Spatial>> nodes;
    int crouch = -1;
    int reach = -1;
    int bob = -1;
};

// The rig's seven shapes, prepared.
struct RigShapes
{
    RigShapes()
        : pelvis(Make<EllipsoidShape>(0.13f, 0.15f, 0.12f)), limb(Make<BoxShape>(0.05f, 0.13f, 0.05f)),
          shin(Make<BoxShape>(0.1f, 0.16f, 0.05f)), ski(Make<BoxShape>(0.05f, 0.1f, 1.0f)),
          pole(Make<EllipsoidShape>(0.06f, 0.06f, 0.6f)), head(Make<EllipsoidShape>(0.13f, 0.13f, 0.13f)),
          chest(Make<EllipsoidShape>(0.05f, 0.051f, 0.051f))
    {
    }

    template <typename Shape>
    static std::unique_ptr<CollisionShape> Make(float a, float b, float c)
    {
        std::unique_ptr<CollisionShape> shape = std::make_unique<Shape>(a, b, c);
        ContactTesting::Prepare(*shape);
        return shape;
    }

    std::unique_ptr<CollisionShape> pelvis, limb, shin, ski, pole, head, chest;
};

// The parts of the rig, in the order they are added.
enum SkierPart
{
    Pelvis,
    RightThigh,
    LeftThigh,
    RightShin,
    LeftShin,
    RightForearm,
    LeftForearm,
    RightUpperArm,
    LeftUpperArm,
    Back,
    Chest,
    Head,
    RightPole,
    LeftPole,
    RightSki,
    LeftSki,
    SkierPartCount
};

// The ragdoll as the rig builds it: sixteen parts with their masses,
// shapes, inertias, limits, springs and crash limits, the poles locked, the
// thighs and the pole-arm pairs kept apart, the skis and poles hanging on
// their nodes, linked. The caller adds it to the world as a joint.
inline Ragdoll* BuildSkierRagdoll(PhysicsWorld& world, SkierSkeleton& skeleton, RigShapes& shapes)
{
    constexpr float M = FLT_MAX;
    struct Row
    {
        const char* bone;
        const char* end;
        Vector3f offset;
        float mass;
        CollisionShape* shape;
        CollisionShape* inertiaShape; // null: the inertia is 0.1 x identity
        Vector3f limits;
        Vector3f springs;
    };
    // clang-format off
    const Row rows[SkierPartCount] = {
        {"bkn_c", "", {0, 0, 0}, 20, shapes.pelvis.get(), shapes.pelvis.get(), {0.01f, M, 0.01f}, {10, 0, 20}},
        {"hft_r", "kni_r", {0, 0, 0}, 25, shapes.limb.get(), shapes.limb.get(), {0, 0, 0}, {0, 10, 5}},
        {"hft_l", "kni_l", {0, 0, 0}, 25, shapes.limb.get(), shapes.limb.get(), {0, 0, 0}, {0, 10, 5}},
        {"kni_r", "frs_r", {0, 0, 0}, 10, shapes.shin.get(), shapes.shin.get(), {M, 1.3f, 0.3f}, {0, 14, 14}},
        {"kni_l", "frs_l", {0, 0, 0}, 10, shapes.limb.get(), shapes.shin.get(), {M, 1.3f, 0.3f}, {0, 14, 14}},
        {"elb_2_r", "hnd_r", {0, 0, 0}, 3, shapes.limb.get(), shapes.limb.get(), {0.07f, M, 0.07f}, {2, 0, 2}},
        {"elb_2_l", "hnd_l", {0, 0, 0}, 3, shapes.limb.get(), shapes.limb.get(), {0.07f, M, 0.07f}, {2, 0, 2}},
        {"slt_2_r", "elb_2_r", {0, 0, 0}, 5, shapes.limb.get(), shapes.limb.get(), {0.2f, M, 0.2f}, {15, 0, 15}},
        {"slt_2_l", "elb_2_l", {0, 0, 0}, 5, shapes.limb.get(), shapes.limb.get(), {0.2f, M, 0.2f}, {15, 0, 15}},
        {"rkn_c", "slt_c", {0, 0, 0}, 10, shapes.pelvis.get(), shapes.pelvis.get(), {0.15f, M, 0}, {4, 0, 2}},
        {"brs_c", "slt_c", {0, 0, 0}, 10, shapes.chest.get(), shapes.chest.get(), {0.15f, M, 0}, {4, 0, 2}},
        {"hls_1_c", "", {0, 0.2f, 0}, 6, shapes.head.get(), shapes.head.get(), {0.08f, M, 0.04f}, {10, 0, 20}},
        {"ctrl_stk_r", "", {0, 0, -0.6f}, 2, shapes.pole.get(), nullptr, {0, 0, 0}, {0, 0, 0}},
        {"ctrl_stk_l", "", {0, 0, -0.6f}, 2, shapes.pole.get(), nullptr, {0, 0, 0}, {0, 0, 0}},
        {"frs_r", "", {0, -0.1f, 0}, 5, shapes.ski.get(), nullptr, {0.1f, M, 0.01f}, {100, 0, 20}},
        {"frs_l", "", {0, -0.1f, 0}, 5, shapes.ski.get(), nullptr, {0.1f, M, 0.01f}, {100, 0, 20}},
    };
    // clang-format on
    // Twist axis, twist range and swing of the parts 1 to 11.
    struct Crash
    {
        int part;
        Vector3f axis;
        float from, to, swing;
    };
    const Crash crash[] = {
        {RightThigh, {1, 0, 0}, 0, -90, 40},     {LeftThigh, {1, 0, 0}, 0, -90, 40},
        {RightShin, {1, 0, 0}, 130, 0, 0},       {LeftShin, {1, 0, 0}, 130, 0, 0},
        {RightForearm, {0, 1, 0}, 100, 0, 0},    {LeftForearm, {0, 1, 0}, -100, 0, 0},
        {RightUpperArm, {0, 0, 1}, 80, -20, 50}, {LeftUpperArm, {0, 0, 1}, -80, 20, 50},
        {Back, {0, 1, 0}, 10, -10, 20},          {Chest, {0, 1, 0}, 10, -10, 20},
        {Head, {1, 0, 0}, 40, -30, 40},
    };

    Ragdoll* ragdoll = new Ragdoll(world, skeleton.root.Get(), skeleton.root.Get());
    RagdollPart* parts[SkierPartCount] = {};
    for (int i = 0; i < SkierPartCount; ++i)
    {
        const Row& row = rows[i];
        const Matrix3f unit = row.inertiaShape ? row.inertiaShape->unitInertia : Matrix3f::IDENTITY;
        const Matrix3f inertia = row.inertiaShape ? unit * (row.mass * 40.0f) : Matrix3f::IDENTITY * 0.1f;
        const Matrix3f crashInertia = row.inertiaShape ? unit * row.mass : Matrix3f::IDENTITY * 0.1f;
        Matrix3f orientation = Matrix3f::ZERO;
        if (i == RightPole || i == LeftPole)
            orientation = skeleton[i == RightPole ? "pole2" : "pole1"]->world.GetRotate();
        const bool ski = i == RightSki || i == LeftSki;
        parts[i] = ragdoll->AddPart(row.bone, row.end, row.offset, row.mass, inertia, crashInertia, row.shape,
                                    ski ? 0.05f : 0.2f, 0.0f, row.limits, row.springs, 1.0f, orientation);
    }
    for (const Crash& c : crash)
        parts[c.part]->SetCrashLimits(c.axis.x, c.axis.y, c.axis.z, 0.0f, 0.0f, c.from, c.to, c.swing, 0.0f);

    const char* equipmentNodes[] = {"pole2", "pole1", "ski1", "ski2"};
    const int equipmentParts[] = {RightPole, LeftPole, RightSki, LeftSki};
    for (int k = 0; k < 4; ++k)
    {
        RagdollPart* part = parts[equipmentParts[k]];
        part->node = skeleton[equipmentNodes[k]];
        part->parentNode = part->node->GetParent();
    }
    for (int side = 0; side < 2; ++side)
    {
        RigidBody* pole = parts[side == 0 ? RightPole : LeftPole]->body;
        for (int arm : {side == 0 ? RightUpperArm : LeftUpperArm, side == 0 ? RightThigh : LeftThigh,
                        side == 0 ? RightShin : LeftShin})
            DisableCollision(*pole, *parts[arm]->body);
        parts[side == 0 ? RightPole : LeftPole]->linkLocked = true;
        parts[RightSki + side]->body->linearDrag = 0.005f;
    }
    DisableCollision(*parts[Head]->body, *parts[LeftUpperArm]->body);
    DisableCollision(*parts[Head]->body, *parts[RightUpperArm]->body);
    ragdoll->ExcludeFromCollision(parts[RightThigh]->body);
    ragdoll->ExcludeFromCollision(parts[LeftThigh]->body);
    ragdoll->LinkParts();
    return ragdoll;
}

} // namespace RagdollTesting
