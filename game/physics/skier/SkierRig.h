#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/avatar/AvatarSettings.h"
#include "game/physics/collision/CollisionResources.h"
#include "game/physics/skier/SkiParameters.h"

#include <cstdint>

class RaceModeInterface;

namespace Fm3
{

class AttachmentHolder;
class BindingJoint;
class CollisionShape;
class ContactListener;
class PhysicsWorld;
class Ragdoll;
class RagdollPart;
class RigidBody;
class SegmentedCurvef;
class Skier;
class SkierController;
class TerrainQuadtree;

// The physical rig of one skier and the static track objects of its world:
// built once from the skeleton of the skier's model into the skier's world.
// Every value here is part of the recorded runs in effect: a run replays
// bit for bit only on the same rig, so sizes, masses, limits and the order
// in which bodies and joints are made are fixed.
//
// The world owns the bodies, the binding, the controller and the ragdoll;
// the rig owns the shapes (its collision resources), so its owner deletes
// the world first. The curve lists hold the race mode's curves.
class SkierRig
{
public:
    // The ragdoll's parts, in the order they are added.
    enum Part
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
        PartCount
    };

    // Body tags of a skier's world.
    static constexpr int PartTag = 1;
    static constexpr int MainBodyTag = 2;
    static constexpr int TrackBoxTag = 3;
    static constexpr int FlagFootTag = 4;

    // What the set-up takes from its skier.
    struct Input
    {
        PhysicsWorld* world = nullptr;
        AttachmentHolder* attachments = nullptr;
        Bone* skeleton = nullptr;
        // Where separated skis and poles hang.
        Node* visibleModel = nullptr;
        RaceModeInterface* raceMode = nullptr;
        ContactListener* listener = nullptr;
        Skier* owner = nullptr;
        std::int32_t seed = 0;
        AvatarSettings::SkierAnimations animations;
        SkiParameters ski = SkiParameters::Compute(0, 0, 0, 0);
    };

    SkierRig();
    ~SkierRig();

    SkierRig(const SkierRig&) = delete;
    SkierRig& operator=(const SkierRig&) = delete;

    // Builds everything into the world (see SkierRig.cpp for the order). A
    // bone or node the skeleton lacks leaves its reference empty; the parts
    // are made all the same.
    void SetUp(const Input& input);

    // The curves named prefix + "Shape" + 1, 2, ... up to 1000, until the
    // first missing one, appended to list.
    static void FindTrackCurves(RaceModeInterface& raceMode, Array<SegmentedCurvef*>& list, const char* prefix);
    // Fixed boxes along the curve, trunc(length / segmentLength) + 1 equal
    // segments on the ground: the first segment takes shape first, the last
    // (also when it is the only one) shape last, the others middle. Each box
    // stands height / 2 above the ground and side / 2 beside the curve.
    static void BuildCurveBoxes(PhysicsWorld& world, TerrainQuadtree* terrain, CollisionShape* first,
                                CollisionShape* middle, CollisionShape* last, float side, float height,
                                float segmentLength, const SegmentedCurvef& curve);

    RagdollPart* GetPart(int part) const;

    Pointer<Bone> skeleton;
    Ragdoll* ragdoll;
    // "hls_1_c" under the skeleton, or none.
    Pointer<Node> headNode;
    RigidBody* pelvisBody;
    RigidBody* rightSkiBody;
    RigidBody* leftSkiBody;
    RigidBody* mainBody;
    BindingJoint* binding;
    SkierController* controller;
    Array<SegmentedCurvef*> boardCurves;
    Array<SegmentedCurvef*> hangingNetCurves;
    Array<SegmentedCurvef*> netCurves;
    // Pelvis, right pole, left pole, right ski, left ski.
    RigidBody* shadowCasters[5];
    CollisionResources resources;

private:
    void AddParts(const Input& input);
    void AddTrackBoxes(const Input& input);
    void AddBanners(const Input& input);
    void AddGateFeet(const Input& input);
    CollisionShape* AddShape(CollisionShape* shape);

    RagdollPart* parts[PartCount];
};

} // namespace Fm3
