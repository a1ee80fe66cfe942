#pragma once

namespace Fm3
{

class BallJoint;
class PhysicsWorld;
class RigidBody;

// A joint as the world sees it: called at fixed points of every step while
// it is enabled. The world keeps the active flag and both list indices.
class PhysicsJoint
{
public:
    PhysicsJoint(RigidBody* a, RigidBody* b);
    virtual ~PhysicsJoint();

    PhysicsJoint(const PhysicsJoint&) = delete;
    PhysicsJoint& operator=(const PhysicsJoint&) = delete;

    // At the start of the step; nothing here.
    virtual void BeginStep();
    // Before the force impulse, and when the joint is enabled in the world.
    virtual void ApplyForces(PhysicsWorld& world) = 0;
    // Before the solver phases, and when the joint is enabled in the world.
    virtual void PrepareSolve(PhysicsWorld& world) = 0;
    // One solver iteration: count is 3 in the collision phase, 1 in the joint
    // phase and 15 in the contact phase. Here: SolveSimple.
    virtual void Solve(PhysicsWorld& world, int iteration, int count);
    // Nothing here.
    virtual void SolveSimple(PhysicsWorld& world);
    // At the end of the step; nothing here.
    virtual void EndStep();
    virtual bool IsInactive() const = 0;
    virtual bool IsActive() const = 0;

    // In the world's active list (kept by the world).
    bool active;
    // While clear the world calls none of the joint's operations (the owner's).
    bool enabled;
    // Set by a joint whose Solve, final, does nothing: the world's solver
    // passes leave its calls out.
    bool solvesNothing = false;
    // Positions in the world's all-joints and active lists (kept by the world).
    int allIndex;
    int activeIndex;
    // Not owned.
    RigidBody* bodyA;
    RigidBody* bodyB;
    // This joint when it is a ball joint, whose Solve the world then calls
    // directly; null for any other kind.
    BallJoint* ball = nullptr;
};

} // namespace Fm3
