/*
 * Starts a joint enabled but in neither of the world's lists, both indices at -1, and lets Solve
 * hand every iteration on to SolveSimple.
 */
#include "game/physics/joint/PhysicsJoint.h"

namespace Fm3
{

PhysicsJoint::PhysicsJoint(RigidBody* a, RigidBody* b)
    : active(false), enabled(true), allIndex(-1), activeIndex(-1), bodyA(a), bodyB(b)
{
}

PhysicsJoint::~PhysicsJoint() = default;

void PhysicsJoint::BeginStep()
{
}

void PhysicsJoint::Solve(PhysicsWorld& world, int /*iteration*/, int /*count*/)
{
    SolveSimple(world);
}

void PhysicsJoint::SolveSimple(PhysicsWorld& /*world*/)
{
}

void PhysicsJoint::EndStep()
{
}

} // namespace Fm3
