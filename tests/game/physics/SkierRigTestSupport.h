#pragma once

// Test support for the skier controller: a small rig built in code on a
// generated slope (main body, the ragdoll of the generated skeleton, the
// binding, skis and poles, the controller) with a mixer of the skier's 57
// clips in their order, each a tiny generated pose.

#include "engine/foundation/geometry/SegmentedCurvef.h"
#include "game/physics/PhysicsTestSupport.h"
#include "game/physics/RagdollTestSupport.h"
#include "game/physics/TerrainTestSupport.h"
#include "game/physics/attachment/BindingJoint.h"
#include "game/physics/controller/SkierController.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "tools/demodata/skier/SkierSceneBuilder.h"

#include <functional>
#include <memory>
#include <string>

namespace SkierTesting
{

using namespace Fm3;
using namespace RagdollTesting;

// The clip indices of the skier's mixer.
inline constexpr int PoseGridFirst = 0;
inline constexpr int JumpGridFirst = 36;
inline constexpr int FinishFirst = 45;
inline constexpr int StartFirst = 51;
inline constexpr int MenuAnimation = 54;
inline constexpr int MissFlagAnimation = 55;
inline constexpr int LookBackAnimation = 56;
inline constexpr int ClipCount = 57;
inline constexpr float MissFlagSeconds = 1.0f;
inline constexpr float FinishSeconds = 2.0f;

// A clip that holds every bone at rest for its whole duration, but for the
// knees and hips bent by `bend` about x, the back leaning by `lean` about z,
// the chest turned by `twist` about x and the right hand by `carry`. Every
// bone has its track, so the clips pose the whole skeleton, as the skier's
// clips do.
inline void AddPoseClip(SkierSkeleton& skeleton, const std::string& name, double duration, float bend,
                        float lean, float twist, float carry = 0.0f)
{
    ClipBuilder* clip = new ClipBuilder(name.c_str(), duration);
    for (const BoneSpec& entry : SkierBones())
    {
        const std::string bone = entry.name;
        const Quaternionf q = DemoData::SkierSceneBuilder::PoseRotation(bone, bend, lean, twist, carry);
        TrackBuilder* track = new TrackBuilder;
        const Vector3f rest = SkierSkeleton::RestLocal(bone);
        track->Key(0.0, rest, q).Key(duration, rest, q);
        clip->Track(entry.name, track);
    }
    skeleton.mixer->AddAnimation(Pointer<Animation>(clip));
}

// The skier's 57 clips in mixer order, as the demo skier has them: the pose
// grid "h%ul%us%uk%u" (l outermost, then h, s, k), the jump grid "j%ul%u",
// the finish gestures "ziel_c_0%u" (FinishSeconds each), the start sequence
// "start_c_0%u", "menu" and the two overlays (the missed gate's
// MissFlagSeconds long).
inline void AddSkierClips(SkierSkeleton& skeleton)
{
    skeleton.mixer->ClearAnimations();
    for (const DemoData::SkierSceneBuilder::PoseClip& pose : DemoData::SkierSceneBuilder::PoseClips())
        AddPoseClip(skeleton, pose.name, pose.duration, pose.bend, pose.lean, pose.twist, pose.carry);
}

// Height of a slope falling `fall` per metre of z, with gentle bumps.
inline std::function<float(float, float)> Slope(float fall)
{
    return [fall](float x, float z) { return -fall * z + 0.2f * std::sin(0.1f * x) * std::cos(0.07f * z); };
}

// The rig as the rig set-up builds it, on a generated terrain, with the
// skier's clips; nothing is placed or started yet.
struct SkierRig
{
    explicit SkierRig(std::function<float(float, float)> height = Slope(0.0f), float width = 40.0f,
                      float length = 40.0f, float cell = 2.0f, std::int32_t seed = 1234)
        : mainShape(RigShapes::Make<BoxShape>(0.4f, 0.1f, 1.2f))
    {
        const int cellsX = static_cast<int>(width / cell);
        const int cellsZ = static_cast<int>(length / cell);
        terrain.AddMesh(TerrainTesting::MakeHeightField(cellsX, cellsZ, cell, height, -0.5f * width, -20.0f));
        terrain.Build();
        world.GetTerrains().Append(&terrain);

        AddSkierClips(skeleton);
        ragdoll = BuildSkierRagdoll(world, skeleton, shapes);
        mainBody = new RigidBody(mainShape.get(), Matrix3f(80, 0, 0, 0, 80, 0, 0, 0, 80), 40.0f,
                                 Vector3f::ZERO, Matrix3f::IDENTITY, false, 1);
        mainBody->neverSleep = true;
        world.AddBody(mainBody);
        // The skier's listener hands the contacts' impulses to the body.
        mainBody->AddContactListener(&listener);
        binding = new BindingJoint(mainBody, Part(Pelvis), world, Part(RightSki), Part(LeftSki));
        world.AddJoint(binding);
        ragdoll->ExcludeFromCollision(mainBody);
        ragdoll->AddContactListener(&listener);
        mainBody->tag = 2;
        freeNode = new Node;
        controller = new SkierController(
            nullptr, mainBody, ragdoll, world, skeleton.root.Get(), &terrain, binding, Part(RightSki),
            Part(LeftSki), Part(RightPole), Part(LeftPole), PoseGridFirst, JumpGridFirst, FinishFirst,
            StartFirst, MissFlagAnimation, LookBackAnimation, freeNode.Get(), seed);
        binding->applyToA = false;
        world.AddJoint(controller);
        world.AddJoint(ragdoll);
    }

    RagdollPart* Part(int i) const { return ragdoll->GetPart(i); }

    // Places the skier standing on the terrain at (x, z), facing +z.
    void PlaceAt(float x, float z, const Vector3f& velocity = Vector3f::ZERO)
    {
        Vector3f n;
        int id = 0;
        const float h = terrain.HeightAt(Vector3f(x, 0.0f, z), n, id, true);
        controller->Place(Vector3f(x, h + 0.1f, z), Matrix3f::IDENTITY, velocity);
    }

    void Step(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            world.Step(false);
    }

    float Weight(int clip) const { return skeleton.mixer->WeightOf(clip); }

    SkierSkeleton skeleton;
    RigShapes shapes;
    std::unique_ptr<CollisionShape> mainShape;
    TerrainQuadtree terrain;
    ContactTesting::ApplyingListener listener;
    PhysicsWorld world{PhysicsTesting::Dt, 0.0f, PhysicsTesting::GravityY, 0.0f};
    Ragdoll* ragdoll = nullptr;
    RigidBody* mainBody = nullptr;
    BindingJoint* binding = nullptr;
    Pointer<Node> freeNode;
    SkierController* controller = nullptr;
};

// A finish curve: a straight line of the given length from `from` along
// `direction`, sampled every half metre.
inline Pointer<SegmentedCurvef> FinishLine(const Vector3f& from, const Vector3f& direction, float length)
{
    const Vector3f points[3] = {from, from + (0.5f * length) * direction, from + length * direction};
    Pointer<SegmentedCurvef> curve(new SegmentedCurvef);
    curve->Build(BSplineCurvef(3, points, 2, false, true), 0.5f);
    return curve;
}

} // namespace SkierTesting
