#include "game/physics/world/PhysicsWorld.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/CheckedConversion.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/joint/PhysicsJoint.h"
#include "game/physics/world/PhysicsLogCategories.h"
#include "game/physics/world/StepListener.h"

namespace Fm3
{

namespace
{

// The sleep thresholds, as floats.
constexpr float SleepSpeedSquared = 0.01f;
constexpr float SleepTime = 0.5f;

// Takes every occurrence of item out of list; each removal moves the list's
// last element into the freed place, which is then examined again.
template <typename T>
void RemoveEveryOccurrence(Array<T*>& list, const CollisionProxy* item)
{
    for (int i = 0; i < list.GetQuantity();)
    {
        if (static_cast<const CollisionProxy*>(list[i]) == item)
        {
            const int last = list.GetQuantity() - 1;
            list[i] = list[last];
            list.SetQuantity(last);
        }
        else
        {
            ++i;
        }
    }
}

// Removes the joint at index from list by moving the last joint into its
// place; the stored index of the moved joint is updated through indexOf.
template <typename IndexOf>
void RemoveJointAt(Array<PhysicsJoint*>& list, int index, IndexOf indexOf)
{
    const int last = list.GetQuantity() - 1;
    if (index < 0 || index > last)
        return;
    PhysicsJoint* moved = list[last];
    list[index] = moved;
    indexOf(moved) = index;
    list.SetQuantity(last);
}

} // namespace

PhysicsWorld::PhysicsWorld(float stepTime, float gx, float gy, float gz)
    : terrains(1, 1), bodies(32, 32), activeJoints(16, 16), joints(16, 16), gravity(gx, gy, gz),
      silent(false), premans(0.0), postmans(0.0), dt(stepTime), inverseDt(1.0f / stepTime), startTime(0.0),
      stepCount(0), staticGrid(18, 1.0f), sleepingGrid(15, 2.0f), dynamicGrid(15, 2.0f), maxChange(0.0f),
      candidates(32, 32), scratchPoints(64, 64), contacts(64, 64), snapshots(32, 32), advancing(4, 4)
{
    for (Array<RigidBody*>& group : groups)
        group = Array<RigidBody*>(16, 16);
}

PhysicsWorld::~PhysicsWorld()
{
    for (int i = 0; i < bodies.GetQuantity(); ++i)
        delete bodies[i];
    for (int i = 0; i < joints.GetQuantity(); ++i)
        delete joints[i];
}

Array<RigidBody*>& PhysicsWorld::GroupOf(const RigidBody* body)
{
    return groups[ClampGroup(body->group)];
}

template <typename Op>
void PhysicsWorld::ForEachEnabledBody(Op op)
{
    for (Array<RigidBody*>& group : groups)
    {
        for (int i = 0; i < group.GetQuantity(); ++i)
        {
            RigidBody* body = group[i];
            if (!body->disabled)
                op(*body);
        }
    }
}

template <typename Op>
void PhysicsWorld::ForEachEnabledJoint(Op op)
{
    for (int i = 0; i < activeJoints.GetQuantity(); ++i)
    {
        PhysicsJoint* joint = activeJoints[i];
        if (joint->enabled)
            op(*joint);
    }
}

void PhysicsWorld::AddBody(RigidBody* body)
{
    bodies.Append(body);
    if (body->fixed)
        staticGrid.Insert(body, nullptr);
    else if (body->sleeping)
        sleepingGrid.Insert(body, nullptr);
    else
        GroupOf(body).Append(body);
}

void PhysicsWorld::AddStaticProxy(CollisionProxy* proxy)
{
    bodies.Append(proxy);
    staticGrid.Insert(proxy, nullptr);
}

void PhysicsWorld::RemoveBody(CollisionProxy* body)
{
    for (Array<RigidBody*>& group : groups)
        RemoveEveryOccurrence(group, body);
    RemoveEveryOccurrence(bodies, body);
    staticGrid.Remove(body);
    sleepingGrid.Remove(body);
    dynamicGrid.Remove(body);
    delete body;
}

void PhysicsWorld::AddJoint(PhysicsJoint* joint)
{
    joint->allIndex = joints.GetQuantity();
    joints.Append(joint);
    joint->activeIndex = activeJoints.GetQuantity();
    activeJoints.Append(joint);
    joint->active = true;
}

void PhysicsWorld::EnableJoint(PhysicsJoint* joint)
{
    if (joint->active)
        return;
    joint->active = true;
    joint->activeIndex = activeJoints.GetQuantity();
    // A disabled joint is not called, here as in the step.
    if (joint->enabled)
    {
        joint->ApplyForces(*this);
        joint->PrepareSolve(*this);
    }
    activeJoints.Append(joint);
}

void PhysicsWorld::DisableJoint(PhysicsJoint* joint)
{
    if (!joint->active)
        return;
    joint->active = false;
    RemoveJointAt(activeJoints, joint->activeIndex, [](PhysicsJoint* j) -> int& { return j->activeIndex; });
}

void PhysicsWorld::RemoveJoint(PhysicsJoint* joint)
{
    DisableJoint(joint);
    RemoveJointAt(joints, joint->allIndex, [](PhysicsJoint* j) -> int& { return j->allIndex; });
    delete joint;
}

std::uint32_t PhysicsWorld::GetStepsUntil(double time) const
{
    // dt widens to double: with dt = 0.0099999998, 1.0 / dt = 100.0000022.
    std::uint32_t n = 0;
    if (!TruncateToInteger((time - startTime) / static_cast<double>(dt), n))
        return 0; // before t0 by a step or more, or no time at all
    return n < stepCount ? 0 : n - stepCount;
}

double PhysicsWorld::GetTimeOfStep(std::uint32_t count) const
{
    return startTime + static_cast<double>(dt) * static_cast<double>(count);
}

void PhysicsWorld::WakeUp(RigidBody* body)
{
    if (!body->sleeping)
        return;
    body->sleeping = false;
    body->sleepTimer = 0.0f;
    sleepingGrid.Remove(body);
    GroupOf(body).Append(body);
}

void PhysicsWorld::PutToSleep(RigidBody* body, int index)
{
    if (body->sleeping)
        return;
    body->sleeping = true;
    body->angularMomentum = Vector3f::ZERO;
    body->momentum = Vector3f::ZERO;
    sleepingGrid.Insert(body, nullptr);
    Array<RigidBody*>& group = GroupOf(body);
    const int last = group.GetQuantity() - 1;
    if (index < 0 || index > last)
        return;
    group[index] = group[last];
    group.SetQuantity(last);
}

void PhysicsWorld::ComputeForces()
{
    ForEachEnabledBody(
        [this](RigidBody& body)
        {
            body.force = Vector3f::ZERO;
            body.torque = Vector3f::ZERO;
            if (!body.noGravity)
                body.force = body.mass * gravity;
            const float linear = body.linearDrag;
            if (linear != 0.0f)
            {
                Vector3f velocity = body.momentum / body.mass;
                const float speed = velocity.Length();
                velocity.Normalize();
                body.force += (-(speed * speed) * linear) * velocity;
            }
            const float angular = body.angularDrag;
            if (angular != 0.0f)
            {
                const Vector3f omega = body.worldInverseInertia * body.angularMomentum;
                const float spin = omega.Length();
                // Along the angular momentum, not along omega.
                Vector3f direction = body.angularMomentum;
                direction.Normalize();
                body.torque += (-(spin * spin) * angular) * direction;
            }
        });
}

void PhysicsWorld::Step(bool silentStep)
{
    // 1. Diagnostics and the step timer.
    premans = 0.0;
    postmans = 0.0;
    silent = silentStep;
    timer.Lap(0);

    // 2. Begin.
    if (!silent)
    {
        const double time = GetTimeOfStep(stepCount);
        for (int i = 0; i < stepListeners.GetQuantity(); ++i)
            stepListeners[i]->SetTime(time);
    }
    ForEachEnabledJoint([](PhysicsJoint& joint) { joint.BeginStep(); });

    // 3. Snapshots of the awake bodies.
    snapshots.SetQuantity(0);
    ForEachEnabledBody(
        [this](RigidBody& body)
        {
            BodySnapshot snapshot;
            body.TakeSnapshot(snapshot);
            snapshots.Append(snapshot);
        });

    // 4. Gravity and drag; 5. joint forces.
    ComputeForces();
    ForEachEnabledJoint([this](PhysicsJoint& joint) { joint.ApplyForces(*this); });

    // 6. The count (the listeners' time after the step).
    if (!silent)
        ++stepCount;

    // 7. The forces act for the first time.
    const float step = dt;
    ForEachEnabledBody([step](RigidBody& body) { body.ApplyForceImpulse(step); });

    // 8. Detection timer; the contacts of this step.
    timer.Lap(1);
    contacts.SetQuantity(0);

    // 9. Tentative integration to the predicted poses. The collision pass
    // that records contacts at these poses, and the contact sort, belong
    // here; the world has no collision pass yet, so no contacts are found.
    ForEachEnabledBody([step](RigidBody& body) { body.Integrate(step); });

    // 11. Detection time.
    const double detectionSeconds = timer.Lap(1);

    // 13. Back to the poses of the step's start; momenta keep the impulse of
    // item 7 and boxes stay predicted.
    for (int i = 0; i < snapshots.GetQuantity(); ++i)
        snapshots[i].body->RestoreSnapshot(snapshots[i]);

    // 15. Joints prepare (after the contacts would be prepared).
    ForEachEnabledJoint([this](PhysicsJoint& joint) { joint.PrepareSolve(*this); });

    // 16. Collision phase: three iterations (contact pass with restitution,
    // then the joints).
    for (int i = 0; i < 3; ++i)
    {
        maxChange = 0.0f;
        ForEachEnabledJoint([this, i](PhysicsJoint& joint) { joint.Solve(*this, i, 3); });
    }

    // 17. Joint phase: twice.
    for (int i = 0; i < 2; ++i)
    {
        maxChange = 0.0f;
        ForEachEnabledJoint([this](PhysicsJoint& joint) { joint.Solve(*this, 1, 1); });
    }

    // 18. The forces act a second time, before the contact phase.
    ForEachEnabledBody([step](RigidBody& body) { body.ApplyForceImpulse(step); });

    // 19. Contact phase: four iterations (contact pass without restitution,
    // then the joints).
    for (int i = 0; i < 4; ++i)
    {
        maxChange = 0.0f;
        ForEachEnabledJoint([this, i](PhysicsJoint& joint) { joint.Solve(*this, i, 15); });
    }

    // 20. Final integration. Penetration correction would follow on every
    // fourth count.
    ForEachEnabledBody([step](RigidBody& body) { body.Integrate(step); });

    // 22. End.
    ForEachEnabledJoint([](PhysicsJoint& joint) { joint.EndStep(); });
    if (!silent)
        AdvanceListeners(GetTimeOfStep(stepCount));

    // 23. Sleep.
    UpdateSleep();

    // 24. The step line.
    const double stepSeconds = timer.Lap(0);
    WriteStepLine(stepSeconds, detectionSeconds);
}

void PhysicsWorld::AdvanceListeners(double time)
{
    // A listener may erase others or itself inside Advance: the calls go to
    // the listeners of the step's end that are still in the set.
    advancing.SetQuantity(0);
    for (int i = 0; i < stepListeners.GetQuantity(); ++i)
        advancing.Append(stepListeners[i]);
    for (int i = 0; i < advancing.GetQuantity(); ++i)
    {
        StepListener* listener = advancing[i];
        if (stepListeners.Contains(listener))
            listener->Advance(time);
    }
}

void PhysicsWorld::UpdateSleep()
{
    for (Array<RigidBody*>& group : groups)
    {
        // PutToSleep moves the list's last body into slot i; that body is
        // examined in the following step.
        for (int i = 0; i < group.GetQuantity(); ++i)
        {
            RigidBody* body = group[i];
            if (body->disabled || body->neverSleep)
                continue;
            const Vector3f velocity = body->momentum / body->mass;
            if (velocity.SquaredLength() > SleepSpeedSquared)
            {
                body->sleepTimer = 0.0f;
                continue;
            }
            const Vector3f omega = body->worldInverseInertia * body->angularMomentum;
            if (omega.SquaredLength() > SleepSpeedSquared)
            {
                body->sleepTimer = 0.0f;
                continue;
            }
            body->sleepTimer += dt;
            if (body->sleepTimer > SleepTime)
                PutToSleep(body, i);
        }
    }
}

void PhysicsWorld::WriteStepLine(double stepSeconds, double detectionSeconds)
{
    if (!PhysicsLogCategory.Accepts(3))
        return;
    // The world's address as a 32-bit number, whatever the pointer width.
    const auto address = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(this));
    const double perStep = static_cast<double>(inverseDt);
    Log::CategoryDebug(PhysicsLogCategory,
                       "System: %u F: %f Det: %f  Sol: %f  Cols:%u maxchange:%f premans: %f postmans: %f ",
                       static_cast<unsigned>(address), stepSeconds * perStep, detectionSeconds * perStep, 0.0,
                       static_cast<unsigned>(contacts.GetQuantity()), static_cast<double>(maxChange),
                       premans * perStep, postmans * perStep);
}

} // namespace Fm3
