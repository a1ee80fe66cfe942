#include "game/physics/attachment/BindingJoint.h"

#include "game/physics/body/RigidBody.h"
#include "game/physics/ragdoll/RagdollPart.h"
#include "game/physics/world/PhysicsWorld.h"

#include <cfloat>
#include <cmath>

namespace Fm3
{

namespace
{

// The pelvis hangs this high above the skeleton's origin unless held.
constexpr float FreeHeight = 0.1f;
// A ski's sole lies this much of its bone's forward tilt below the bone.
constexpr float SoleTilt = 0.04f;
// The ski joints' anchors sit this far below the soles.
constexpr float SoleOffset = 0.01f;

// The ski joints' limits: the first axis tip, the second (free), the third
// and the anchors.
constexpr float SkiLimit0 = 0.05f;
constexpr float SkiLimit2 = 0.01f;
constexpr float SkiAnchorLimit = 0.01f;

RigidBody* BodyOf(RagdollPart* part)
{
    return part ? part->body : nullptr;
}

// The tilt of the bone's z axis along y: |0.04 r|, r the entry of row 1 and
// column 2 of the bone's world rotation.
float Tilt(const RagdollPart& ski)
{
    return std::fabs(SoleTilt * ski.bone->world.GetRotate()(1, 2));
}

BallJoint* MakeSkiJoint(RigidBody* mainBody, RagdollPart* ski, PhysicsWorld& world)
{
    BallJoint* joint = new BallJoint(mainBody, BodyOf(ski), 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, false);
    joint->SetMaxDistance(0, SkiLimit0);
    joint->SetMaxDistance(1, FLT_MAX);
    joint->SetMaxDistance(2, SkiLimit2);
    joint->SetMaxDistance(BallJoint::AnchorPair, SkiAnchorLimit);
    if (ski && ski->bone)
        joint->anchorA = ski->bone->world.GetTranslate();
    joint->anchorB = Vector3f::ZERO;
    joint->axesA = Matrix3f::IDENTITY;
    joint->axesB = Matrix3f::IDENTITY;
    world.AddJoint(joint);
    return joint;
}

} // namespace

BindingJoint::BindingJoint(RigidBody* mainBodyIn, RagdollPart* pelvis, PhysicsWorld& physicsWorld,
                           RagdollPart* firstSki, RagdollPart* secondSki)
    : BallJoint(mainBodyIn, BodyOf(pelvis), FLT_MAX, FLT_MAX, FLT_MAX, 0.0f, 0.0f, 0.0f, false), hold(false),
      firstSkiPart(firstSki), secondSkiPart(secondSki), pelvisPart(pelvis), mainBody(mainBodyIn),
      world(&physicsWorld), firstSkiJoint(nullptr), secondSkiJoint(nullptr)
{
    SetMaxDistance(AnchorPair, FLT_MAX);
    locked = false;
    firstSkiJoint = MakeSkiJoint(mainBody, firstSkiPart, *world);
    secondSkiJoint = MakeSkiJoint(mainBody, secondSkiPart, *world);

    TakePelvisPose(FreeHeight);
    // Anchor A and axes A put the target exactly where the pelvis body was
    // made; they do not change afterwards.
    if (mainBody && pelvisPart)
    {
        const Matrix3f mainRotationT = mainBody->orientation.Transpose();
        const Vector3f point = pelvisPart->bodyPosition + pelvisPart->bodyFrame * anchorB;
        anchorA = mainRotationT * (point - mainBody->position);
        axesA = mainRotationT * (pelvisPart->bodyFrame * axesB);
    }
}

BindingJoint::~BindingJoint() = default;

void BindingJoint::TakePelvisPose(float height)
{
    if (!pelvisPart || !pelvisPart->bone)
        return;
    const Matrix3f boneRotationT = pelvisPart->bone->world.GetRotate().Transpose();
    const Vector3f& boneTranslation = pelvisPart->bone->world.GetTranslate();
    anchorB = pelvisPart->BoneToBody(boneRotationT * (Vector3f(0.0f, height, 0.0f) - boneTranslation));
    axesB = pelvisPart->bodyRotation * boneRotationT;
}

void BindingJoint::TakeSkeletonPose()
{
    const bool firstReady = firstSkiPart && firstSkiPart->bone;
    const bool secondReady = secondSkiPart && secondSkiPart->bone;
    // Both skis' anchors lie at the first ski's sole height (the second's
    // own when the first has no bone).
    float soleHeight = 0.0f;
    if (firstReady)
        soleHeight = Tilt(*firstSkiPart) - SoleOffset;
    else if (secondReady)
        soleHeight = Tilt(*secondSkiPart) - SoleOffset;
    if (firstReady)
    {
        const Bone& bone = *firstSkiPart->bone;
        Vector3f anchor = bone.world.GetTranslate();
        anchor.y = soleHeight;
        firstSkiJoint->anchorA = anchor;
        firstSkiJoint->anchorB = Vector3f::ZERO;
        firstSkiJoint->axesA = bone.world.GetRotate() * firstSkiPart->bodyRotation.Transpose();
        firstSkiJoint->axesB = Matrix3f::IDENTITY;
    }
    if (secondReady)
    {
        const Bone& bone = *secondSkiPart->bone;
        Vector3f anchor = bone.world.GetTranslate();
        anchor.y = soleHeight;
        secondSkiJoint->anchorA = anchor;
        secondSkiJoint->anchorB = Vector3f::ZERO;
        secondSkiJoint->axesA = bone.world.GetRotate() * secondSkiPart->bodyRotation.Transpose();
        secondSkiJoint->axesB = Matrix3f::IDENTITY;
    }

    float height = FreeHeight;
    if (hold && firstReady && secondReady)
    {
        const float first = firstSkiPart->bone->world.GetTranslate().y - Tilt(*firstSkiPart);
        const float second = secondSkiPart->bone->world.GetTranslate().y - Tilt(*secondSkiPart);
        height = second < first ? second : first;
    }
    TakePelvisPose(height);
}

void BindingJoint::ApplyForces(PhysicsWorld& physicsWorld)
{
    TakeSkeletonPose();
    BallJoint::ApplyForces(physicsWorld);
}

void BindingJoint::LockRigidly()
{
    Snap();
}

void BindingJoint::Snap()
{
    // R_B = R_A axes A axes B^T; p_B = p_A + R_A anchor A - R_B anchor B;
    // P_B = m_B (v_A + w_A x (p_B - p_A)); L_B = I_B,world w_A.
    BallJoint::LockRigidly();
}

void BindingJoint::ReleaseSkis()
{
    if (firstSkiJoint && firstSkiJoint->active)
        world->DisableJoint(firstSkiJoint);
    if (secondSkiJoint && secondSkiJoint->active)
        world->DisableJoint(secondSkiJoint);
}

} // namespace Fm3
