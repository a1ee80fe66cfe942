#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/graph/Spatial.h"

#include <cstdint>

namespace Fm3
{

class MixerController;
class RagdollLink;
class RigidBody;

// One bone segment of a ragdoll: the body that stands for it, the bones it
// runs between and the values of its joint to the parent segment. Made by
// Ragdoll::AddPart, owned by the ragdoll; the body belongs to the world.
class RagdollPart
{
public:
    // The crash limits, in order: the twist axis (three world directions of
    // the creation pose), the spring of the crash joint's second axis-tip
    // pair, the spring of its first pair, the two ends of the twist range in
    // degrees, the swing limit in degrees and the crash joint's velocity
    // coupling.
    enum CrashLimit
    {
        TwistAxisX = 0,
        TwistAxisY = 1,
        TwistAxisZ = 2,
        SecondSpring = 3,
        FirstSpring = 4,
        TwistFrom = 5,
        TwistTo = 6,
        Swing = 7,
        Coupling = 8,
        CrashLimitCount = 9
    };

    RagdollPart();
    ~RagdollPart();

    RagdollPart(const RagdollPart&) = delete;
    RagdollPart& operator=(const RagdollPart&) = delete;

    // Stores the nine crash limits in the order above and marks that the
    // part has them: in crash mode its link swaps its skiing joint for a
    // crash joint built from them.
    void SetCrashLimits(float axisX, float axisY, float axisZ, float secondSpring, float firstSpring,
                        float twistFrom, float twistTo, float swing, float coupling);

    // Where a point given in the bone's frame lies in the body's frame:
    // BodyRotation p + BodyOffset.
    Vector3f BoneToBody(const Vector3f& point) const;

    // The node that hangs under ParentNode while the part is attached: the
    // bone itself unless the owner names another one (a ski or a pole).
    Pointer<Spatial> node;
    Pointer<Spatial> parentNode;
    // The bone the segment starts at (none when its name was not found) and
    // the node it ends at, or none.
    Pointer<Bone> bone;
    Pointer<Spatial> endBone;
    // The node of the bone's name under the skeleton root, or none.
    Pointer<Spatial> shadow;
    RigidBody* body;

    // The creation pose: the bone's world position and rotation, the body's
    // position and orientation.
    Vector3f bonePosition;
    Matrix3f boneRotation;
    Vector3f bodyPosition;
    Matrix3f bodyFrame;
    // The bone's origin and rotation in the body's frame at creation.
    Vector3f bodyOffset;
    Matrix3f bodyRotation;

    // The body-space inertias while skiing (the body is made with it) and in
    // crash mode.
    Matrix3f inertia;
    Matrix3f crashInertia;

    // The skiing joint to the parent: its limits, springs, flags and
    // velocity coupling.
    Vector3f linkLimits;
    Vector3f linkSprings;
    bool linkApplyToParent;
    bool linkFollow;
    bool linkLocked;
    float linkValue;

    RagdollPart* parent;
    RagdollLink* link;
    Array<RagdollPart*> children;

    // The mixer controller of the bone as the bones last followed the body,
    // and the structure generation it was found at (0: never).
    MixerController* boneController = nullptr;
    std::uint64_t boneControllerGeneration = 0;

    // The node hangs under its parent node and the skiing joint is enabled.
    bool attached;
    bool hasCrashLimits;
    float crashLimits[CrashLimitCount];
};

} // namespace Fm3
