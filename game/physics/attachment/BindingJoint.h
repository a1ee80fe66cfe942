#pragma once

#include "game/physics/joint/BallJoint.h"

namespace Fm3
{

class PhysicsWorld;
class RagdollPart;
class RigidBody;

// Ties the skier's main body to the ragdoll: body A is the main body, body
// B the pelvis part's body, and two ski joints carry the skis on the main
// body. Every step the targets follow the animated skeleton
// (TakeSkeletonPose): the skis sit at their bones on the main body, and the
// pelvis hangs at a height above the skeleton's origin, 0.1 or, with Hold,
// the lower ski's. The binding never pushes the main body.
class BindingJoint : public BallJoint
{
public:
    // Makes both ski joints and adds them to the world, and places the
    // binding's own anchors so that it is satisfied exactly in the pose the
    // pelvis body was made in. The binding itself is the caller's to add.
    BindingJoint(RigidBody* mainBody, RagdollPart* pelvisPart, PhysicsWorld& physicsWorld,
                 RagdollPart* firstSkiPart, RagdollPart* secondSkiPart);
    ~BindingJoint() override;

    // TakeSkeletonPose, then the ball joint's forces.
    void ApplyForces(PhysicsWorld& world) override;
    // Snap.
    void LockRigidly() override;

    // The ski joints' targets on the main body and the binding's target on
    // the pelvis body, from the ski and pelvis bones' world poses in the
    // skeleton's frame.
    void TakeSkeletonPose();
    // Takes the ski joints that are active out of the world's active list.
    void ReleaseSkis();
    // Places the pelvis body rigidly on its target on the main body, moving
    // with the main body.
    void Snap();

    BallJoint* GetFirstSkiJoint() const { return firstSkiJoint; }
    BallJoint* GetSecondSkiJoint() const { return secondSkiJoint; }
    RagdollPart* GetPelvisPart() const { return pelvisPart; }
    RagdollPart* GetFirstSkiPart() const { return firstSkiPart; }
    RagdollPart* GetSecondSkiPart() const { return secondSkiPart; }
    RigidBody* GetMainBody() const { return mainBody; }
    PhysicsWorld& GetWorld() const { return *world; }

    // With Hold the pelvis hangs at the height of the lower ski.
    bool hold;

private:
    // The pelvis side of the binding for a hanging height.
    void TakePelvisPose(float height);

    RagdollPart* firstSkiPart;
    RagdollPart* secondSkiPart;
    RagdollPart* pelvisPart;
    RigidBody* mainBody;
    PhysicsWorld* world;
    BallJoint* firstSkiJoint;
    BallJoint* secondSkiJoint;
};

} // namespace Fm3
