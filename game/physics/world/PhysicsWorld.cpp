#include "game/physics/world/PhysicsWorld.h"

#include "engine/foundation/codec/Codecs.h"
#include "engine/foundation/codec/Md5.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/math/CheckedConversion.h"
#include "game/physics/body/CustomCollider.h"
#include "game/physics/body/RigidBody.h"
#include "game/physics/collision/CollisionShape.h"
#include "game/physics/collision/ContactSort.h"
#include "game/physics/joint/BallJoint.h"
#include "game/physics/quadtree/TerrainQuadtree.h"
#include "game/physics/world/PhysicsLogCategories.h"
#include "game/physics/world/StepListener.h"

#include <cfloat>
#include <cmath>

namespace Fm3
{

namespace
{

// The sleep thresholds, as floats.
constexpr float SleepSpeedSquared = 0.01f;
constexpr float SleepTime = 0.5f;
// A terrain probe lies this far along each edge: the float 0.333333, taken
// as a double.
constexpr double EdgeSampleFraction = 0.33333298563957214;
// The largest move of one penetration correction.
constexpr float MaxCorrection = 0.008f;
// A velocity change above this wakes a sleeping partner.
constexpr float WakeSpeed = 0.3f;

// The terrain probe on the edge from a to b: a + (b - a) * fraction, the
// product and the sum in double, rounded once.
Vector3f EdgeSample(const Vector3f& a, const Vector3f& b)
{
    const Vector3f difference = b - a;
    return Vector3f(
        static_cast<float>(static_cast<double>(a.x) + static_cast<double>(difference.x) * EdgeSampleFraction),
        static_cast<float>(static_cast<double>(a.y) + static_cast<double>(difference.y) * EdgeSampleFraction),
        static_cast<float>(static_cast<double>(a.z) +
                           static_cast<double>(difference.z) * EdgeSampleFraction));
}

float Smaller(float a, float b)
{
    return b < a ? b : a;
}

// Whether no point of the moving shape's mesh, nor any point sampled along
// its edges, can lie inside the other shape: their boxes (halfExtents) are
// apart along one of the six axes of the two frames. toOther and offset take
// the moving body's frame to the other's. The margin is far wider than the
// rounding of the sampled points, so a pair passed over here could not have
// given a contact.
bool ApartAlongAxes(const CollisionShape& moving, const CollisionShape& other, const Matrix3f& toOther,
                    const Vector3f& offset)
{
    const float* hm = moving.halfExtents;
    const float* ho = other.halfExtents;
    const float o[3] = {std::fabs(offset.x), std::fabs(offset.y), std::fabs(offset.z)};
    const float margin =
        0.001f + 0.0001f * (o[0] + o[1] + o[2] + hm[0] + hm[1] + hm[2] + ho[0] + ho[1] + ho[2]);
    float m[3][3];
    for (int i = 0; i < 3; ++i)
    {
        for (int j = 0; j < 3; ++j)
            m[i][j] = std::fabs(toOther(i, j));
    }
    // The other's axes.
    for (int i = 0; i < 3; ++i)
    {
        if (o[i] > ho[i] + m[i][0] * hm[0] + m[i][1] * hm[1] + m[i][2] * hm[2] + margin)
            return true;
    }
    // The moving body's axes: the offset seen from there is toOther^T offset.
    for (int j = 0; j < 3; ++j)
    {
        const float d =
            std::fabs(toOther(0, j) * offset.x + toOther(1, j) * offset.y + toOther(2, j) * offset.z);
        if (d > hm[j] + m[0][j] * ho[0] + m[1][j] * ho[1] + m[2][j] * ho[2] + margin)
            return true;
    }
    return false;
}

// Whether the body takes impulses: there, awake and not fixed.
bool Movable(const RigidBody* body)
{
    return body && !body->sleeping && !body->fixed;
}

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
      stepCount(0), staticGrid(18, 1.0f), sleepingGrid(15, 2.0f), dynamicGrid(15, 2.0f),
      awakePairs(dynamicGrid), maxChange(0.0f), candidates(32, 32), scratchPoints(64, 64), contacts(64, 64),
      snapshots(32, 32), advancing(4, 4)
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

void PhysicsWorld::SolveJoints(int iteration, int count)
{
    // As ForEachEnabledJoint, with a ball joint's Solve called directly.
    for (int i = 0; i < activeJoints.GetQuantity(); ++i)
    {
        PhysicsJoint* joint = activeJoints[i];
        if (!joint->enabled)
            continue;
        if (BallJoint* ball = joint->ball)
            ball->Solve(*this, iteration, count);
        else if (!joint->solvesNothing)
            joint->Solve(*this, iteration, count);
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
    awakePairs.Forget();
    delete body;
}

void PhysicsWorld::SetBodyGroup(RigidBody* body, int group)
{
    const bool listed = !body->fixed && !body->sleeping;
    if (listed)
        RemoveEveryOccurrence(GroupOf(body), body);
    body->group = ClampGroup(group);
    if (listed)
        GroupOf(body).Append(body);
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

void PhysicsWorld::ComputeForces(RigidBody& body) const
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
}

void PhysicsWorld::Step(bool silentStep)
{
    // 1. Diagnostics and the step timer, which reads the clock only for a
    // step line that is written.
    premans = 0.0;
    postmans = 0.0;
    silent = silentStep;
    const bool timed = PhysicsLogCategory.Accepts(3);
    if (timed)
        timer.Lap(0);

    // 2. Begin.
    if (!silent)
    {
        const double time = GetTimeOfStep(stepCount);
        for (int i = 0; i < stepListeners.GetQuantity(); ++i)
            stepListeners[i]->SetTime(time);
    }
    // A ball joint does nothing here, before the solver phases or at the end.
    ForEachEnabledJoint(
        [](PhysicsJoint& joint)
        {
            if (!joint.ball)
                joint.BeginStep();
        });

    // 3. Snapshots of the awake bodies, taken into the last step's places;
    // 4. gravity and drag. One pass does both: the forces are written from
    // what the snapshot only reads.
    int taken = 0;
    ForEachEnabledBody(
        [this, &taken](RigidBody& body)
        {
            if (taken == snapshots.GetQuantity())
                snapshots.SetQuantity(taken + 1);
            if (taken < snapshots.GetQuantity())
                body.TakeSnapshot(snapshots[taken++]);
            ComputeForces(body);
        });
    snapshots.SetQuantity(taken);

    // 5. Joint forces.
    ForEachEnabledJoint([this](PhysicsJoint& joint) { joint.ApplyForces(*this); });

    // 6. The count (the listeners' time after the step).
    if (!silent)
        ++stepCount;

    // 7. Detection timer (the contact array is emptied by the pass in
    // mode 0).
    if (timed)
        timer.Lap(1);

    // 8. The forces act for the first time; 9. tentative integration to the
    // predicted poses, in the same pass: a body's pose reads only its own
    // momenta; 10. the contacts there.
    // (the inertia of the predicted pose would not be read before item 13
    // restores that of the start).
    const float step = dt;
    ForEachEnabledBody(
        [step](RigidBody& body)
        {
            body.ApplyForceImpulse(step);
            body.IntegratePose(step);
        });
    DetectCollisions(0);

    // 11. Detection time; 12. deepest first.
    const double detectionSeconds = timed ? timer.Lap(1) : 0.0;
    ContactSort::Sort(contacts.GetArray(), contacts.GetQuantity());

    // 13. Back to the poses of the step's start; momenta keep the impulse of
    // item 8 and boxes stay predicted.
    for (int i = 0; i < snapshots.GetQuantity(); ++i)
        snapshots[i].body->RestoreSnapshot(snapshots[i]);

    // 14. Contacts, 15. joints prepare.
    for (int i = 0; i < contacts.GetQuantity(); ++i)
        contacts[i].Prepare();
    ForEachEnabledJoint(
        [this](PhysicsJoint& joint)
        {
            if (!joint.ball)
                joint.PrepareSolve(*this);
        });

    // 16. Collision phase: three iterations of the contact pass with
    // restitution, each followed by the joints.
    for (int i = 0; i < 3; ++i)
    {
        maxChange = 0.0f;
        SolveContacts(0);
        SolveJoints(i, 3);
    }

    // 17. Joint phase: twice.
    for (int i = 0; i < 2; ++i)
    {
        maxChange = 0.0f;
        SolveJoints(1, 1);
    }

    // 18. The forces act a second time, before the contact phase.
    ForEachEnabledBody([step](RigidBody& body) { body.ApplyForceImpulse(step); });

    // 19. Contact phase: four iterations of the contact pass without
    // restitution, each followed by the joints.
    for (int i = 0; i < 4; ++i)
    {
        maxChange = 0.0f;
        SolveContacts(1);
        SolveJoints(i, 15);
    }

    // 20. Final integration; 21. penetration correction on every fourth
    // count (a silent step keeps the count and so repeats the decision).
    ForEachEnabledBody([step](RigidBody& body) { body.Integrate(step); });
    if (stepCount % 4 == 0)
        DetectCollisions(1);

    // 22. End.
    ForEachEnabledJoint(
        [](PhysicsJoint& joint)
        {
            if (!joint.ball)
                joint.EndStep();
        });
    if (!silent)
        AdvanceListeners(GetTimeOfStep(stepCount));

    // 23. Sleep.
    UpdateSleep();

    // 24. The step line.
    if (timed)
        WriteStepLine(timer.Lap(0), detectionSeconds);
}

void PhysicsWorld::DetectCollisions(int mode)
{
    if (mode == 0)
        contacts.SetQuantity(0);

    // Terrain: groups 0 to 2.
    for (int g = 0; g < 3; ++g)
    {
        Array<RigidBody*>& group = groups[g];
        for (int i = 0; i < group.GetQuantity(); ++i)
        {
            RigidBody* body = group[i];
            if (body->disabled || body->noTerrainCollision)
                continue;
            for (int t = 0; t < terrains.GetQuantity(); ++t)
                CollideWithTerrain(body, terrains[t], mode);
        }
    }

    // Bodies: the dynamic grid is refilled as the bodies come, so each pair
    // of awake bodies is found once, by the later of the two (the arrival
    // list stands in for the grid while it can).
    awakePairs.Clear();
    std::size_t staticAsked = 0;
    for (int g = 0; g < 3; ++g)
    {
        Array<RigidBody*>& group = groups[g];
        for (int i = 0; i < group.GetQuantity(); ++i)
        {
            RigidBody* body = group[i];
            if (body->disabled)
                continue;
            if (g != 0)
            {
                candidates.SetQuantity(0);
                sleepingGrid.Query(body, candidates);
                if (candidates.GetQuantity() > 0)
                    CollideWithBodies(body, candidates, mode, false);
            }
            if (body->noBodyCollision)
                continue;
            candidates.SetQuantity(0);
            awakePairs.Insert(body, candidates);
            if (g == 0)
                continue;
            // Most lists are empty: no call for them.
            if (candidates.GetQuantity() > 0)
                CollideWithBodies(body, candidates, mode, true);
            candidates.SetQuantity(0);
            if (staticAsked == staticWalks.size())
                staticWalks.emplace_back();
            staticGrid.Query(body, candidates, staticWalks[staticAsked++]);
            if (candidates.GetQuantity() > 0)
                CollideWithBodies(body, candidates, mode, true);
        }
    }
}

void PhysicsWorld::CollideWithTerrain(RigidBody* body, TerrainQuadtree* terrain, int mode)
{
    const CollisionShape* shape = body->shape;
    if (!shape || !terrain)
        return;
    const bool deepestOnly = mode != 0;

    scratchPoints.SetQuantity(shape->vertices.GetQuantity());
    TransformPoints(body->orientation, body->position, shape->vertices.GetArray(),
                    scratchPoints.GetQuantity(), scratchPoints.GetArray());

    Contact best;
    best.bodyA = body;
    best.bodyB = nullptr;
    best.hit = false;
    best.depth = -FLT_MAX;
    best.staticThreshold = body->staticThreshold;
    best.restitution = body->restitution;
    best.friction = body->friction * 0.5f;
    bool found = false;

    // Takes a probe's answer into the best contact.
    auto take = [&best](const SurfaceContact& probe)
    {
        best.normal = probe.normal;
        best.point = probe.point;
        best.depth = probe.depth;
        best.id = probe.id;
        best.hit = probe.hit;
    };

    // The probes of one body lie close together: mostly in one leaf, and
    // mostly in the leaf of its last probes.
    TerrainQuadtree::LeafRange& near = body->terrainLeaf;
    SurfaceContact probe;
    for (int v = 0; v < scratchPoints.GetQuantity(); ++v)
    {
        // Only a penetrating point is answered.
        if (!terrain->PenetrationAt(scratchPoints[v], probe, near))
            continue;
        if (!deepestOnly)
        {
            Contact contact = best;
            contact.normal = probe.normal;
            contact.point = probe.point;
            contact.depth = probe.depth;
            contact.id = probe.id;
            contact.hit = probe.hit;
            RecordContact(contact);
        }
        else if (probe.depth > best.depth)
        {
            take(probe);
            found = true;
        }
    }

    const Array<int>& edges = shape->edges;
    for (int e = 0; e + 1 < edges.GetQuantity(); e += 2)
    {
        if (!deepestOnly)
        {
            best.hit = false;
            best.depth = -FLT_MAX;
        }
        const Vector3f sample = EdgeSample(scratchPoints[edges[e]], scratchPoints[edges[e + 1]]);
        if (terrain->PenetrationAt(sample, probe, near) && probe.hit && probe.depth > best.depth)
        {
            take(probe);
            found = true;
            if (!deepestOnly)
                RecordContact(best);
        }
    }

    if (deepestOnly && found)
        CorrectPenetration(best);
}

void PhysicsWorld::CollideWithBodies(RigidBody* moving, const Array<CollisionProxy*>& found, int mode,
                                     bool deepestOnly)
{
    if (mode != 0)
        deepestOnly = true;
    const CollisionShape* movingShape = moving->shape;
    for (int c = 0; c < found.GetQuantity(); ++c)
    {
        CollisionProxy* candidate = found[c];
        if (candidate->kind == CollisionProxy::CustomColliderKind)
        {
            if (candidate->collider)
                candidate->collider->Collide(*moving);
            continue;
        }
        auto* other = static_cast<RigidBody*>(candidate);
        const CollisionShape* shape = other->shape;
        if (!shape || !movingShape)
            continue;

        // The moving body's mesh in the other body's frame.
        const Matrix3f toOther = other->inverseOrientation * moving->orientation;
        const Vector3f offset = other->inverseOrientation * (moving->position - other->position);
        if (ApartAlongAxes(*movingShape, *shape, toOther, offset) ||
            shape->ClearOf(*movingShape, toOther, offset))
            continue;
        scratchPoints.SetQuantity(movingShape->vertices.GetQuantity());
        TransformPoints(toOther, offset, movingShape->vertices.GetArray(), scratchPoints.GetQuantity(),
                        scratchPoints.GetArray());
        const int vertexCount = scratchPoints.GetQuantity();

        const Array<int>& edges = movingShape->edges;
        const int edgeCount = edges.GetQuantity() / 2;
        auto samplesOf = [movingShape](int e)
        { return e < movingShape->edgeSampleCounts.GetQuantity() ? movingShape->edgeSampleCounts[e] : 0; };

        // The points sampled along the edges follow the vertices, edge by
        // edge, each one the last plus the stride as the scan below would
        // step; the other shape then tests them all for inside, 64 at a
        // time, and only the points inside are looked up.
        long long sampleCount = 0;
        for (int e = 0; e < edgeCount; ++e)
            sampleCount += samplesOf(e) > 0 ? samplesOf(e) : 0;
        bool sampled = sampleCount <= 0x7FFFFFFF - vertexCount;
        if (sampled)
        {
            scratchPoints.SetQuantity(vertexCount + static_cast<int>(sampleCount));
            sampled = scratchPoints.GetQuantity() == vertexCount + static_cast<int>(sampleCount);
        }
        if (sampled)
        {
            Vector3f* points = scratchPoints.GetArray();
            int at = vertexCount;
            for (int e = 0; e < edgeCount; ++e)
            {
                const int samples = samplesOf(e);
                if (samples <= 0)
                    continue;
                const Vector3f& a = points[edges[2 * e]];
                const Vector3f& b = points[edges[2 * e + 1]];
                const Vector3f stride = movingShape->edgeFractions[e] * (b - a);
                Vector3f p = a + stride;
                for (int n = 0; n < samples; ++n)
                {
                    points[at++] = p;
                    p += stride;
                }
            }
        }
        else
        {
            scratchPoints.SetQuantity(vertexCount);
        }
        std::uint64_t insideMask = 0;
        int insideFirst = -64;
        // Whether the other shape contains point i of scratchPoints, i never
        // less than at the last call.
        auto inside = [this, shape, &insideMask, &insideFirst](int i)
        {
            if (i >= insideFirst + 64)
            {
                insideFirst = i;
                const int count = scratchPoints.GetQuantity() - i;
                insideMask = shape->ContainsMask(scratchPoints.GetArray() + i, count < 64 ? count : 64);
            }
            return ((insideMask >> (i - insideFirst)) & 1) != 0;
        };

        Contact contact;
        contact.bodyA = moving;
        contact.bodyB = other;
        contact.staticThreshold = Smaller(moving->staticThreshold, other->staticThreshold);
        contact.restitution = Smaller(moving->restitution, other->restitution);
        contact.friction = Smaller(moving->friction, other->friction);

        // The best sample, in the other body's frame.
        SurfaceContact best;
        best.hit = false;
        best.depth = -FLT_MAX;

        // Records a sample with its normal and point taken to the world.
        auto record = [this, &contact, other](const SurfaceContact& sample)
        {
            contact.hit = sample.hit;
            contact.normal = other->orientation * sample.normal;
            contact.point = other->orientation * sample.point + other->position;
            contact.depth = sample.depth;
            contact.id = sample.id;
            RecordContact(contact);
        };

        SurfaceContact probe;
        for (int v = 0; v < vertexCount; ++v)
        {
            if (!inside(v) || !shape->LookupInside(scratchPoints[v], probe))
                continue;
            if (!deepestOnly)
                record(probe); // also when the re-measured depth is not positive
            else if (probe.depth > best.depth)
                best = probe;
        }

        int at = vertexCount;
        for (int e = 0; e < edgeCount; ++e)
        {
            const int samples = samplesOf(e);
            if (samples <= 0)
                continue;
            if (!deepestOnly)
            {
                best.hit = false;
                best.depth = -FLT_MAX;
            }
            if (sampled)
            {
                for (int n = 0; n < samples; ++n, ++at)
                {
                    if (inside(at) && shape->LookupInside(scratchPoints[at], probe) &&
                        probe.depth > best.depth)
                        best = probe;
                }
            }
            else
            {
                const Vector3f& a = scratchPoints[edges[2 * e]];
                const Vector3f& b = scratchPoints[edges[2 * e + 1]];
                const Vector3f stride = movingShape->edgeFractions[e] * (b - a);
                Vector3f p = a + stride;
                for (int n = 0; n < samples; ++n)
                {
                    if (shape->LookupContact(p, probe) && probe.depth > best.depth)
                        best = probe;
                    p += stride;
                }
            }
            if (!deepestOnly && best.hit)
                record(best);
        }

        if (!best.hit)
            continue;
        if (mode != 0)
        {
            contact.hit = best.hit;
            contact.normal = other->orientation * best.normal;
            contact.point = other->orientation * best.point + other->position;
            contact.depth = best.depth;
            contact.id = best.id;
            CorrectPenetration(contact);
        }
        else if (deepestOnly)
        {
            record(best);
        }
    }
}

void PhysicsWorld::RecordContact(const Contact& contact)
{
    if (!std::isfinite(contact.depth))
        return;
    contacts.Append(contact);
}

void PhysicsWorld::SolveContacts(int pass)
{
    for (int i = 0; i < contacts.GetQuantity(); ++i)
    {
        Contact& c = contacts[i];
        RigidBody* a = c.bodyA;
        RigidBody* b = c.bodyB;

        // 1. The closing speed to take away.
        Vector3f relative = a->GetPointVelocity(c.r1);
        if (b)
            relative = relative - b->GetPointVelocity(c.r2);
        const float normalSpeed = c.normal.Dot(relative);
        const float restitution = pass == 0 ? c.restitution : 0.0f;
        const float change = -restitution * normalSpeed - normalSpeed;
        if (change <= 0.0f)
            continue; // separating or resting: no friction either

        // 2. A hard hit wakes a sleeping partner, which then takes its share.
        if (change > WakeSpeed && b && b->sleeping && !b->fixed)
        {
            WakeUp(b);
            c.normalMass = 1.0f / (b->GetInverseEffectiveMass(c.r2, c.normal) + c.inverseEffectiveMassA);
        }

        // 3.-5. The normal impulse: A's listeners apply it to A.
        const float magnitude = change * c.normalMass;
        const Vector3f impulse = magnitude * c.normal;
        maxChange = std::fmax(maxChange, std::fabs(change));
        a->DeliverContactImpulse(b, c.r1, impulse, c.id);
        a->NotifyContact(b, c.r1, impulse, c.id);
        const Vector3f reaction = -1.0f * impulse;
        if (Movable(b))
            b->ApplyImpulse(c.r2, reaction);
        if (b)
            b->NotifyContact(a, c.r2, reaction, c.id);

        // 6. Friction.
        if (!(c.friction != 0.0f || (c.staticThreshold != 0.0f && pass == 1)))
            continue;
        relative = a->GetPointVelocity(c.r1);
        if (b)
            relative = relative - b->GetPointVelocity(c.r2);
        const Vector3f tangential = relative - c.normal.Dot(relative) * c.normal;
        const float sliding = tangential.Length();
        if (!(sliding > 0.0f))
            continue;
        const Vector3f direction = tangential / sliding;
        float tangentialChange;
        if (pass == 0)
        {
            tangentialChange = -c.friction * sliding;
        }
        else
        {
            if (sliding > c.staticThreshold)
                continue;
            tangentialChange = -sliding;
        }
        float inverseMass = a->GetInverseEffectiveMass(c.r1, direction);
        if (b && !b->sleeping)
            inverseMass += b->GetInverseEffectiveMass(c.r2, direction); // a fixed B counts here
        const Vector3f friction = (tangentialChange / inverseMass) * direction;
        maxChange = std::fmax(maxChange, std::fabs(tangentialChange));
        a->ApplyImpulse(c.r1, friction);
        if (Movable(b))
            b->ApplyImpulse(c.r2, -1.0f * friction);
    }
}

void PhysicsWorld::CorrectPenetration(const Contact& contact)
{
    if (!contact.hit)
        return;
    RigidBody* a = contact.bodyA;
    RigidBody* b = contact.bodyB;
    if (Movable(b))
    {
        Vector3f share = 0.5f * (contact.depth * contact.normal);
        const float length = share.Length();
        if (length > MaxCorrection)
            share = (MaxCorrection / length) * share;
        a->position += share;
        b->position = b->position - share;
        a->UpdateBounds();
        b->UpdateBounds();
        return;
    }
    a->position += Smaller(contact.depth, MaxCorrection) * contact.normal;
    a->UpdateBounds();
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

// Hashed a body at a time as the records are written, with no copy of the
// whole world's state: tests take it after every step.
void PhysicsWorld::ComputeStateDigest(unsigned char digest[16]) const
{
    Md5Context context;
    Md5Init(context);
    std::uint8_t bytes[RigidBody::StateRecordSize + 2];
    for (int shift = 0; shift < 32; shift += 8)
        bytes[shift / 8] = static_cast<std::uint8_t>(stepCount >> shift);
    Md5Update(context, bytes, 4, &Md5Transform);
    for (int i = 0; i < bodies.GetQuantity(); ++i)
    {
        if (bodies[i]->kind != CollisionProxy::RigidBodyKind)
            continue;
        const RigidBody* body = static_cast<const RigidBody*>(bodies[i]);
        body->WriteState(bytes);
        bytes[RigidBody::StateRecordSize] = body->sleeping ? 1 : 0;
        bytes[RigidBody::StateRecordSize + 1] = body->disabled ? 1 : 0;
        Md5Update(context, bytes, sizeof bytes, &Md5Transform);
    }
    Md5Final(digest, context, &Md5Transform);
}

} // namespace Fm3
