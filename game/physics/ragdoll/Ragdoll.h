#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/joint/PhysicsJoint.h"

#include <cstdint>
#include <utility>
#include <vector>

namespace Fm3
{

class CollisionShape;
class ContactListener;
class Mixer;
class PhysicsWorld;
class RagdollLink;
class RagdollPart;
class RigidBody;

// Gives an animated skeleton a physical body: one rigid body per chosen bone
// segment, each linked to its parent segment by a ball joint. While the
// skier skis the joints take the animated pose of each step as their target
// (BeginStep), so the bodies move with the animation; in crash mode the
// bodies feel gravity and the terrain, the joints of the parts with crash
// limits are swapped for their crash joints, and the bones follow the bodies
// after every step (EndStep).
//
// The ragdoll lives in the world as a joint (the world owns it and calls its
// step hooks); it owns its parts and links, the world their bodies and
// joints. Everything it does runs over its parts and links in the order they
// were made, and the skeleton's mixer it runs is part of the replayed
// physics.
class Ragdoll : public PhysicsJoint
{
public:
    // The bones are looked up by name under skeleton, whose mixer animates
    // them; skeletonRoot is the node at the top of the animated skeleton
    // (the rig gives the same node twice).
    Ragdoll(PhysicsWorld& physicsWorld, Node* skeleton, Node* skeletonRoot);
    // Deletes the parts and the links; bodies and joints are the world's.
    ~Ragdoll() override;

    // Makes the part of the segment from the bone named boneName to the node
    // named endName (empty: none) and its body, and adds the body to the
    // world. The body is centred on the segment, moved by offset in the
    // segment's frame, which runs along the segment (the identity without an
    // end node); an orientation that is not zero replaces that frame. A part
    // whose bone is not found has no bone and its body sits at the offset
    // from the origin. The skiing inertia is the one the body is made with.
    RagdollPart* AddPart(const String& boneName, const String& endName, const Vector3f& offset, float mass,
                         const Matrix3f& inertia, const Matrix3f& crashInertia, CollisionShape* shape,
                         float friction, float staticThreshold, const Vector3f& linkLimits,
                         const Vector3f& linkSprings, float linkValue,
                         const Matrix3f& orientation = Matrix3f::ZERO);
    // Once all parts are added: finds every part's parent (the nearest
    // ancestor bone that has a part), the root and the child lists, and
    // links each part to its parent by its skiing joint and, with crash
    // limits, by a crash joint that starts out of the world's active list.
    void LinkParts();

    // The body never collides with any part's body.
    void ExcludeFromCollision(RigidBody* body);
    // Every part's body reports its contacts to the listener and carries the
    // ragdoll tag 1.
    void AddContactListener(ContactListener* listener);

    // On: every part feels gravity, gets its crash inertia and collides with
    // the terrain, and the links of parts with crash limits swap their
    // skiing joint for the crash joint. Off undoes it.
    void SetCrashMode(bool on);
    // Locks or unlocks the skiing joints of the attached parts rigidly.
    void SetJointLocks(bool on);
    // Rebuilds the parent-side targets of the attached parts' skiing joints
    // from the bones' current world poses.
    void TakeSkeletonPose();
    // Places the part's body on its skiing joint's target, then its
    // children's, recursively.
    void SnapChain(RagdollPart* part);
    // A ski or pole comes off: its node leaves its parent node and its
    // skiing joint leaves the world's active list. AttachPart puts it back.
    void DetachPart(RagdollPart* part);
    void AttachPart(RagdollPart* part);
    // Adds mass x acceleration to every part's body's force.
    void ApplyAcceleration(const Vector3f& acceleration);

    // While skiing: the mixer runs at the world's time, the skeleton's world
    // transformations are recomputed from the top and the joints take the
    // pose.
    void BeginStep() override;
    void ApplyForces(PhysicsWorld& world) override;
    void PrepareSolve(PhysicsWorld& world) override;
    // Nothing: the world's solver passes leave it out.
    void Solve(PhysicsWorld& world, int iteration, int count) final;
    // The bones follow the bodies: all of them with SyncAllBones, otherwise
    // only the skeleton root follows the root body.
    void EndStep() override;
    bool IsInactive() const override;
    bool IsActive() const override;

    int GetPartCount() const { return parts.GetQuantity(); }
    RagdollPart* GetPart(int i) const { return parts[i]; }
    int GetLinkCount() const { return links.GetQuantity(); }
    RagdollLink* GetLink(int i) const { return links[i]; }
    RagdollPart* GetRoot() const { return root; }
    bool IsCrashMode() const { return crashMode; }
    bool GetSyncAllBones() const { return syncAllBones; }
    void SetSyncAllBones(bool on) { syncAllBones = on; }
    PhysicsWorld& GetWorld() const { return *world; }
    Node* GetSkeleton() const { return skeleton; }
    Node* GetSkeletonRoot() const { return skeletonRoot; }

private:
    // The first part whose bone is node; null when none.
    RagdollPart* FindPartOfBone(const Spatial* node) const;
    // The link's parent-side target from the two bones' world poses.
    static void AimLink(RagdollLink& link);
    void MakeCrashJoint(RagdollLink& link);
    // Sets the part's bone from its body and goes on with its children;
    // parentRotation is the world rotation of the parent part's bone.
    void FollowBody(RagdollPart& part, const Matrix3f& parentRotation);
    Mixer* GetSkeletonMixer() const;
    // The world transformations below the skeleton root from its own,
    // parents first.
    void UpdateWorldBelow();

    bool syncAllBones;
    bool crashMode;
    RagdollPart* root;
    Array<RagdollPart*> parts;
    Array<RagdollLink*> links;
    PhysicsWorld* world;
    Pointer<Node> skeletonRoot;
    Pointer<Node> skeleton;
    // Every object below the skeleton root with its parent, parents first,
    // and the structure generation they were collected at (0: never).
    std::vector<std::pair<Spatial*, const Spatial*>> worldBelow;
    std::uint64_t worldBelowGeneration = 0;
};

} // namespace Fm3
