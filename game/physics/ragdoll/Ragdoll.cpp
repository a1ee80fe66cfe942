/*
 * Builds rigid bodies and ball joints from the world pose of a skeleton, then carries poses both
 * ways between the two. Parts are added first; LinkParts then needs them all to find parents, and
 * makes the joints that the mode, lock and attach calls switch. Outside crash mode BeginStep runs
 * the animation, refreshes the world transformations and aims the skiing joints at the new pose.
 * After the step EndStep writes body poses back into the skeleton. Both directions rest on
 * bodyOffset and bodyRotation, the bone's place in its body's frame, which AddPart fixes.
 */
#include "game/physics/ragdoll/Ragdoll.h"

#include "engine/foundation/math/Maths.h"
#include "engine/scene/animation/Bone.h"
#include "engine/scene/animation/Mixer.h"
#include "engine/scene/animation/MixerController.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/joint/BallJoint.h"
#include "game/physics/ragdoll/RagdollLink.h"
#include "game/physics/ragdoll/RagdollPart.h"
#include "game/physics/world/PhysicsWorld.h"

#include <cfloat>
#include <cmath>
#include <cstdint>

namespace Fm3
{

namespace
{

// Part bodies live in this group of the world.
constexpr int PartGroup = 1;
// The tag of ragdoll bodies in the skier's world.
constexpr int PartTag = 1;

// The first object named name at or below top, parents before children and
// children in slot order.
Spatial* FindNamed(Spatial* top, const String& name)
{
    // Empty child slots arrive here as null through the recursion below.
    if (!top)
        return nullptr;
    if (top->GetName() == name)
        return top;
    if (!top->IsKindOf(Node::ClassType()))
        return nullptr;
    Node* node = static_cast<Node*>(top);
    for (int i = 0; i < node->GetQuantity(); ++i)
    {
        if (Spatial* found = FindNamed(node->GetChild(i).Get(), name))
            return found;
    }
    return nullptr;
}

// Tells AddPart whether an orientation was given, its default being the zero matrix. The
// comparison is exact, so one non-zero entry is enough to count as given.
bool IsZero(const Matrix3f& m)
{
    for (int i = 0; i < 9; ++i)
    {
        if (m.GetEntries()[i] != 0.0f)
            return false;
    }
    return true;
}

// The frame of a segment running along the unit direction d: d, then the
// normalised cross product with the world z axis when d.x <= d.z (else with
// the x axis), then d times that. A direction along the chosen axis takes
// the other one, and a segment without length the identity.
Matrix3f SegmentFrame(const Vector3f& d)
{
    if (d.SquaredLength() == 0.0f)
        return Matrix3f::IDENTITY;
    // For d = (0, 1, 0) the z axis is taken: side is (1, 0, 0) and third (0, 0, -1), a
    // right-handed frame with d as its first column.
    const bool alongZ = d.x <= d.z;
    Vector3f side = d.Cross(alongZ ? Vector3f::UNIT_Z : Vector3f::UNIT_X);
    // The cross product vanishes when d lies along the chosen axis. d = (0, 0, 1) gets here and
    // takes the x axis, which gives side = (0, 1, 0).
    if (side.Normalize() == 0.0f)
    {
        side = d.Cross(alongZ ? Vector3f::UNIT_X : Vector3f::UNIT_Z);
        side.Normalize();
    }
    Vector3f third = d.Cross(side);
    third.Normalize();
    return Matrix3f::FromColumns(d, side, third);
}

// The crash joint's frame F around the twist axis a: a, then e x a
// normalised with e the y axis when a.y < a.x (else the x axis), then
// a x (e x a). An axis along e takes the other one.
Matrix3f TwistFrame(const Vector3f& a)
{
    // The axis a goes into the frame as it is, so it must have unit length for the result to be a
    // rotation. For a = (1, 0, 0), b is (0, 0, -1) and the last column (0, 1, 0).
    const bool useY = a.y < a.x;
    Vector3f b = (useY ? Vector3f::UNIT_Y : Vector3f::UNIT_X).Cross(a);
    // Reached by negative axes: a = (-1, 0, 0) fails a.y < a.x, so e is the x axis and the product
    // is zero; the y axis then gives b = (0, 0, 1).
    if (b.Normalize() == 0.0f)
    {
        b = (useY ? Vector3f::UNIT_X : Vector3f::UNIT_Y).Cross(a);
        b.Normalize();
    }
    return Matrix3f::FromColumns(a, b, a.Cross(b));
}

// The first mixer controller in the object's list, or null. Null list entries are passed over.
MixerController* MixerControllerOf(Spatial* object)
{
    for (int i = 0; i < object->GetControllerCount(); ++i)
    {
        Controller* controller = object->GetController(i);
        if (controller && controller->IsKindOf(MixerController::ClassType()))
            return static_cast<MixerController*>(controller);
    }
    return nullptr;
}

// Sets the part's bone's local rotation (and translation, when given). A
// bone driven by a mixer controller gets the values through it: the
// controller holds them, active, so that the scene update writes them again
// instead of the mixer's last blend.
void SetBonePose(RagdollPart& part, const Matrix3f& rotation, const Vector3f* translation)
{
    Bone* bone = part.bone.Get();
    if (translation)
        bone->local.SetTranslate(*translation);
    bone->local.SetRotate(rotation);
    // The bone's controller as last found, while no controller list and no
    // parent link changed since.
    const std::uint64_t generation = SceneObject::GetStructureGeneration();
    // A null result is remembered too, so a bone without a mixer controller is not searched again
    // until the structure changes.
    if (part.boneControllerGeneration != generation)
    {
        part.boneController = MixerControllerOf(bone);
        part.boneControllerGeneration = generation;
    }
    if (MixerController* controller = part.boneController)
    {
        // The controller gets the bone's present translation even when just a rotation was given;
        // otherwise it would write back an older one.
        controller->SetTranslation(bone->local.GetTranslate());
        controller->SetRotation(rotation);
        controller->SetActive(true);
    }
    bone->SetAnimated(true);
}

// Like SetBonePose, but for an object that need not be a bone. The present rotation is handed to
// the controller with the new translation, so that the object keeps it.
void SetLocalTranslation(Spatial* object, const Vector3f& translation)
{
    object->local.SetTranslate(translation);
    if (MixerController* controller = MixerControllerOf(object))
    {
        controller->SetTranslation(translation);
        controller->SetRotation(object->local.GetRotate());
        controller->SetActive(true);
    }
    if (object->IsKindOf(Bone::ClassType()))
        static_cast<Bone*>(object)->SetAnimated(true);
}

// The pairs of object and parent whose world transformations are made below
// object, parents first.
void CollectWorldBelow(Spatial* object, std::vector<std::pair<Spatial*, const Spatial*>>& below)
{
    if (!object->IsKindOf(Node::ClassType()))
        return;
    Node* node = static_cast<Node*>(object);
    for (int i = 0; i < node->GetQuantity(); ++i)
    {
        Spatial* child = node->ChildAt(i);
        if (!child)
            continue;
        below.emplace_back(child, object);
        CollectWorldBelow(child, below);
    }
}

// The world rotation of bone's parent, given the world rotation of the bone
// at which the walk up stops: the local rotations of the nodes in between
// applied below it.
Matrix3f ParentRotation(const Spatial* bone, const Spatial* top, const Matrix3f& topRotation)
{
    // With nodes A and B between top and bone the result is topRotation * A.local * B.local. Local
    // rotations are used because FollowBody changes bones on its way down without refreshing world
    // transformations.
    const Spatial* parent = bone->GetParent();
    if (!parent || parent == top)
        return topRotation;
    return ParentRotation(parent, top, topRotation) * parent->local.GetRotate();
}

} // namespace

// The base joint gets no bodies, since the ragdoll ties no pair together itself; the ball joints
// from LinkParts do that.
Ragdoll::Ragdoll(PhysicsWorld& physicsWorld, Node* skeletonNode, Node* skeletonRootNode)
    : PhysicsJoint(nullptr, nullptr), syncAllBones(false), crashMode(false), root(nullptr),
      world(&physicsWorld), skeletonRoot(skeletonRootNode), skeleton(skeletonNode)
{
    solvesNothing = true;
}

Ragdoll::~Ragdoll()
{
    for (int i = 0; i < parts.GetQuantity(); ++i)
        delete parts[i];
    for (int i = 0; i < links.GetQuantity(); ++i)
        delete links[i];
}

// Takes the skeleton's present world pose as the creation pose, so the world transformations must
// be up to date before the call. A node of the right name that is not a bone counts as not found.
RagdollPart* Ragdoll::AddPart(const String& boneName, const String& endName, const Vector3f& offset,
                              float mass, const Matrix3f& inertia, const Matrix3f& crashInertia,
                              CollisionShape* shape, float friction, float staticThreshold,
                              const Vector3f& linkLimits, const Vector3f& linkSprings, float linkValue,
                              const Matrix3f& orientation)
{
    RagdollPart* part = new RagdollPart;
    Spatial* found = FindNamed(skeleton.Get(), boneName);
    if (found && found->IsKindOf(Bone::ClassType()))
        part->bone = static_cast<Bone*>(found);

    // The segment; without its bone a part sits at the origin.
    Vector3f start = Vector3f::ZERO;
    Vector3f end = Vector3f::ZERO;
    Matrix3f frame = Matrix3f::IDENTITY;
    if (part->bone)
    {
        start = part->bone->world.GetTranslate();
        end = start;
        part->boneRotation = part->bone->world.GetRotate();
        if (endName.GetLength() > 0)
            part->endBone = FindNamed(skeleton.Get(), endName);
        if (part->endBone)
        {
            end = part->endBone->world.GetTranslate();
            Vector3f direction = end - start;
            direction.Normalize();
            frame = SegmentFrame(direction);
        }
    }
    if (!IsZero(orientation))
        frame = orientation;
    // With start (0, 0, 0), end (0, 2, 0) and offset (0.5, 0, 0) the centre is (0, 1, 0). The
    // first frame column is the segment direction, so the body ends up at (0, 1.5, 0).
    const Vector3f centre = 0.5f * (start + end);
    const Vector3f position = centre + frame * offset;

    RigidBody* body = new RigidBody(shape, inertia, mass, position, frame, false, PartGroup);
    body->neverSleep = true;
    body->friction = friction;
    body->staticThreshold = staticThreshold;
    body->restitution = 0.0f;
    body->linearDrag = 0.0f;
    body->angularDrag = 0.0f;
    world->AddBody(body);

    // The frame is a rotation, so its transpose is its inverse and takes world directions into the
    // body. In the example above bodyOffset becomes (-1.5, 0, 0): the bone starts 1.5 behind the
    // body along the segment.
    const Matrix3f frameT = frame.Transpose();
    part->body = body;
    part->bonePosition = start;
    part->bodyPosition = position;
    part->bodyFrame = frame;
    part->bodyOffset = frameT * (start - position);
    part->bodyRotation = frameT * part->boneRotation;
    part->inertia = inertia;
    part->crashInertia = crashInertia;
    // The link values are just stored here. LinkParts reads them, so changes to the returned part
    // must come before that call to reach the joint.
    part->linkLimits = linkLimits;
    part->linkSprings = linkSprings;
    part->linkValue = linkValue;
    part->linkApplyToParent = true;
    part->linkFollow = true;
    part->attached = true;
    if (part->bone)
    {
        part->node = part->bone.Get();
        part->parentNode = part->bone->GetParent();
        part->shadow = FindNamed(skeletonRoot.Get(), boneName);
    }
    // Each new part turns full following on again, so SetSyncAllBones(false) has to come after the
    // last AddPart.
    syncAllBones = true;
    parts.Append(part);
    return part;
}

RagdollPart* Ragdoll::FindPartOfBone(const Spatial* node) const
{
    for (int i = 0; i < parts.GetQuantity(); ++i)
    {
        // The first test keeps parts without a bone from matching a null node.
        if (parts[i]->bone && parts[i]->bone.Get() == node)
            return parts[i];
    }
    return nullptr;
}

// Meant to run once: a second call would append the children again and make a second set of links
// and joints.
void Ragdoll::LinkParts()
{
    for (int i = 0; i < parts.GetQuantity(); ++i)
    {
        RagdollPart* part = parts[i];
        if (part->bone)
        {
            // Walks up until an ancestor has a part, so bones without one are bridged: if A is
            // above B and B above C, and B has no part, C links to A.
            for (const Spatial* s = part->bone->GetParent(); s && !part->parent; s = s->GetParent())
                part->parent = FindPartOfBone(s);
        }
        if (part->parent)
            part->parent->children.Append(part);
        else if (!root)
            root = part;
    }

    for (int i = 0; i < parts.GetQuantity(); ++i)
    {
        RagdollPart* part = parts[i];
        RagdollPart* parent = part->parent;
        if (!parent)
            continue;
        // Linked bodies meet at their joint, where contacts between them would work against it.
        DisableCollision(*parent->body, *part->body);
        RagdollLink* link = new RagdollLink;
        link->parent = parent;
        link->part = part;
        link->limits = part->linkLimits;
        link->springs = part->linkSprings;
        link->follow = part->linkFollow;
        links.Append(link);
        part->link = link;

        const Vector3f& limits = part->linkLimits;
        const Vector3f& springs = part->linkSprings;
        BallJoint* joint = new BallJoint(parent->body, part->body, limits.x, limits.y, limits.z, springs.x,
                                         springs.y, springs.z, part->linkApplyToParent);
        // AimLink and MakeCrashJoint reach the joint through the link, so it is stored before
        // either runs.
        link->skiingJoint = joint;
        AimLink(*link);
        // The part side is the bone's fixed place in its own body and is set once; the parent side
        // follows the animation and is rebuilt by AimLink.
        link->anchorOnPart = part->bodyOffset;
        joint->anchorB = part->bodyOffset;
        joint->axesB = part->bodyRotation;
        joint->velocityCoupling = part->linkValue;
        world->AddJoint(joint);
        joint->locked = part->linkLocked;

        if (part->hasCrashLimits)
            MakeCrashJoint(*link);
    }
}

// Expresses the child bone's pose first in the parent bone's frame, then in the parent's body.
// Both parts have bones here, because LinkParts finds parents through bones alone.
void Ragdoll::AimLink(RagdollLink& link)
{
    const RagdollPart& parent = *link.parent;
    const RagdollPart& part = *link.part;
    const Matrix3f& parentRotation = parent.bone->world.GetRotate();
    const Matrix3f parentRotationT = parentRotation.Transpose();
    link.relativeRotation = parentRotationT * part.bone->world.GetRotate();
    link.relativePosition =
        parentRotationT * (part.bone->world.GetTranslate() - parent.bone->world.GetTranslate());
    // Continuing the AddPart example with an unturned parent bone: a child bone at (0, 2, 0) lies
    // at (0.5, 0, 0) in the parent's body, half a unit ahead of its centre.
    link.anchorOnParent = parent.BoneToBody(link.relativePosition);
    link.skiingJoint->anchorA = link.anchorOnParent;
    link.skiingJoint->axesA = parent.bodyRotation * link.relativeRotation;
}

// Uses the body frames of the creation pose as the rest pose of the crash joint, and the anchors
// of the skiing joint, which must therefore be aimed first.
void Ragdoll::MakeCrashJoint(RagdollLink& link)
{
    const RagdollPart& parent = *link.parent;
    const RagdollPart& part = *link.part;
    const float* crash = part.crashLimits;
    const Vector3f axis(crash[RagdollPart::TwistAxisX], crash[RagdollPart::TwistAxisY],
                        crash[RagdollPart::TwistAxisZ]);
    const float twistFrom = crash[RagdollPart::TwistFrom];
    const float twistTo = crash[RagdollPart::TwistTo];
    const Matrix3f twist = TwistFrame(axis);
    // The parent side sits at the middle of the twist range.
    const Matrix3f middle = twist * Matrix3f(Vector3f::UNIT_X, (twistFrom + twistTo) * Math::PI / 360.0f);
    // The limits are sines of half angles. A swing of 60 gives sin(30) = 0.5, and the twist range
    // from -20 to 60 gives sin(40), about 0.64, to either side of the middle.
    const float swingLimit = std::sin(crash[RagdollPart::Swing] * Math::PI / 360.0f);
    const float twistLimit = std::sin(std::fabs(twistFrom - twistTo) * Math::PI / 360.0f);

    // FLT_MAX puts the third limit out of reach.
    BallJoint* joint = new BallJoint(parent.body, part.body, link.skiingJoint->anchorA,
                                     link.skiingJoint->anchorB, parent.bodyFrame.Transpose() * middle,
                                     part.bodyFrame.Transpose() * twist, swingLimit, twistLimit, FLT_MAX,
                                     crash[RagdollPart::FirstSpring], crash[RagdollPart::SecondSpring], 0.0f);
    joint->velocityCoupling = crash[RagdollPart::Coupling];
    link.crashJoint = joint;
    world->AddJoint(joint);
    // The skiing joint holds the pair at first; with both enabled the two bodies would be
    // constrained twice.
    world->DisableJoint(joint);
}

// Covers the parts made so far, so it belongs after the last AddPart. A null body is ignored.
void Ragdoll::ExcludeFromCollision(RigidBody* body)
{
    if (!body)
        return;
    for (int i = 0; i < parts.GetQuantity(); ++i)
        DisableCollision(*body, *parts[i]->body);
}

void Ragdoll::AddContactListener(ContactListener* listener)
{
    // The tag tells the skier's listener a ragdoll body; the kind stays that
    // of a rigid body (kind 1 would make the collision pass take the shape
    // for a custom collider).
    for (int i = 0; i < parts.GetQuantity(); ++i)
    {
        parts[i]->body->AddContactListener(listener);
        parts[i]->body->tag = PartTag;
    }
}

void Ragdoll::SetCrashMode(bool on)
{
    // The flag also stops BeginStep, so skiing joints that stay enabled in a crash keep the
    // targets of the last animated pose.
    crashMode = on;
    for (int i = 0; i < parts.GetQuantity(); ++i)
    {
        RagdollPart* part = parts[i];
        part->body->noGravity = !on;
        part->body->SetInertia(on ? part->crashInertia : part->inertia);
        part->body->noTerrainCollision = !on;
    }
    for (int i = 0; i < links.GetQuantity(); ++i)
    {
        RagdollLink* link = links[i];
        // Without crash limits there is no crash joint to swap in, and the skiing joint goes on
        // holding the part.
        if (!link->part->hasCrashLimits)
            continue;
        if (on)
        {
            world->DisableJoint(link->skiingJoint);
            world->EnableJoint(link->crashJoint);
        }
        else
        {
            world->EnableJoint(link->skiingJoint);
            world->DisableJoint(link->crashJoint);
        }
    }
}

void Ragdoll::SetJointLocks(bool on)
{
    for (int i = 0; i < links.GetQuantity(); ++i)
    {
        if (links[i]->part->attached)
            links[i]->skiingJoint->locked = on;
    }
}

void Ragdoll::TakeSkeletonPose()
{
    for (int i = 0; i < links.GetQuantity(); ++i)
    {
        // A detached part's bone may no longer hang in the skeleton, in which case its world pose
        // is not refreshed; its joint keeps the last target.
        if (links[i]->part->attached)
            AimLink(*links[i]);
    }
}

void Ragdoll::SnapChain(RagdollPart* part)
{
    if (!part)
        return;
    // The parent goes before its children because a child's target is given relative to the
    // parent's body. The root has no link and stays where it is.
    if (part->link)
        part->link->skiingJoint->LockRigidly();
    for (int i = 0; i < part->children.GetQuantity(); ++i)
        SnapChain(part->children[i]);
}

void Ragdoll::DetachPart(RagdollPart* part)
{
    // A repeated call does nothing. Both node pointers are kept after the detachment, so that
    // AttachPart can hang the node back in its old place.
    if (!part || !part->node || !part->parentNode || !part->attached)
        return;
    if (part->parentNode->IsKindOf(Node::ClassType()))
        static_cast<Node*>(part->parentNode.Get())->DetachChild(part->node);
    part->attached = false;
    if (part->link)
        world->DisableJoint(part->link->skiingJoint);
}

void Ragdoll::AttachPart(RagdollPart* part)
{
    if (!part || part->attached)
        return;
    if (part->node)
    {
        // UpdateWorldBelow leaves alone an object whose world transformation is marked current.
        // Clearing the mark lets the node follow its parent again instead of staying where it was
        // put while detached.
        part->node->worldIsCurrent = false;
        part->node->worldBoundIsCurrent = false;
        if (part->parentNode && part->parentNode->IsKindOf(Node::ClassType()))
            static_cast<Node*>(part->parentNode.Get())->AttachChild(part->node);
    }
    part->attached = true;
    if (part->link)
        world->EnableJoint(part->link->skiingJoint);
}

void Ragdoll::ApplyAcceleration(const Vector3f& acceleration)
{
    for (int i = 0; i < parts.GetQuantity(); ++i)
    {
        RigidBody* body = parts[i]->body;
        // Scaling by mass gives light and heavy parts the same acceleration: mass 4 with (0, 0,
        // -2) adds the force (0, 0, -8).
        body->force += body->mass * acceleration;
    }
}

// Null when the skeleton's top node is not a bone; BeginStep then leaves the animation out and
// still aims the joints.
Mixer* Ragdoll::GetSkeletonMixer() const
{
    if (skeleton && skeleton->IsKindOf(Bone::ClassType()))
        return static_cast<Bone*>(skeleton.Get())->GetMixer().Get();
    return nullptr;
}

void Ragdoll::BeginStep()
{
    // In a crash the bodies lead and the bones follow, so the animation must not set the pose.
    if (crashMode)
        return;
    // The time comes from the world's step count and not from a clock, so a replay gives the mixer
    // the same times. The mixer runs before the world transformations are made, and the joints are
    // aimed last, from those.
    if (Mixer* mixer = GetSkeletonMixer())
        mixer->Update(world->GetTimeOfStep(world->GetStepCount()));
    if (skeletonRoot)
    {
        // The root counts as the top of the world: transformations of nodes above it are not
        // applied.
        skeletonRoot->world = skeletonRoot->local;
        UpdateWorldBelow();
    }
    TakeSkeletonPose();
}

void Ragdoll::UpdateWorldBelow()
{
    // The walk of the skeleton as last collected, while no parent link and
    // no controller list changed since.
    const std::uint64_t generation = SceneObject::GetStructureGeneration();
    // The list holds plain pointers, so after a change of structure it must be collected again
    // before it is walked.
    if (worldBelowGeneration != generation)
    {
        worldBelow.clear();
        CollectWorldBelow(skeletonRoot.Get(), worldBelow);
        worldBelowGeneration = generation;
    }
    // An object whose world transformation is set from outside keeps it.
    for (const std::pair<Spatial*, const Spatial*>& link : worldBelow)
    {
        Spatial* child = link.first;
        // The children of a skipped object still build on the world transformation it keeps.
        if (!child->worldIsCurrent)
            child->world.Product(link.second->world, child->local);
    }
}

// This hook and the next two are empty because the ball joints in the world do the work on the
// bodies.
void Ragdoll::ApplyForces(PhysicsWorld& /*world*/)
{
}

void Ragdoll::PrepareSolve(PhysicsWorld& /*world*/)
{
}

void Ragdoll::Solve(PhysicsWorld& /*world*/, int /*iteration*/, int /*count*/)
{
}

void Ragdoll::FollowBody(RagdollPart& part, const Matrix3f& parentRotation)
{
    const Matrix3f& bodyRotation = part.body->orientation;
    // Undoes the creation offset: bodyRotation is the frame's transpose times the bone's rotation,
    // so in the creation pose this gives back exactly that bone rotation, up to rounding.
    const Matrix3f boneRotation = bodyRotation * part.bodyRotation;
    if (part.bone)
    {
        // Just the root part takes a position. The others get rotations alone, so the bones keep
        // their lengths even when a joint gives a little.
        if (!part.parent)
        {
            const Vector3f translation = part.body->position + bodyRotation * part.bodyOffset;
            SetBonePose(part, boneRotation, &translation);
        }
        else
        {
            // The transpose removes the rotation above the bone: a bone at 50 degrees under a
            // parent at 30 about the same axis gets 20 as its local rotation.
            const Matrix3f above = ParentRotation(part.bone.Get(), part.parent->bone.Get(), parentRotation);
            SetBonePose(part, above.Transpose() * boneRotation, nullptr);
        }
    }
    for (int i = 0; i < part.children.GetQuantity(); ++i)
        FollowBody(*part.children[i], boneRotation);
}

void Ragdoll::EndStep()
{
    if (!root)
        return;
    if (syncAllBones)
    {
        // The root has no parent part, so the identity passed here is not used for its own pose.
        FollowBody(*root, Matrix3f::IDENTITY);
        return;
    }
    if (skeletonRoot)
        SetLocalTranslation(skeletonRoot.Get(), root->body->position);
}

bool Ragdoll::IsInactive() const
{
    return false;
}

bool Ragdoll::IsActive() const
{
    return true;
}

} // namespace Fm3
