#include "game/physics/joint/BallJoint.h"

#include "game/physics/body/RigidBody.h"
#include "game/physics/world/PhysicsWorld.h"

#include <cfloat>
#include <cstring>

namespace Fm3
{

namespace
{

// A spring leaves a separation alone when its square is at most this (the
// float 0.000025, compared in double) ...
constexpr double SpringRestSquared = 2.499999936844688e-05;
// ... and otherwise pulls it towards this length (the float 0.005 as a
// double).
constexpr double SpringTarget = 0.004999999888241291;
// A velocity change below this is not worth a force or an impulse (double).
constexpr double SmallestChange = 0.001;
// A limit correction of a shorter separation is skipped (float).
constexpr float SmallestSeparation = 0.001f;
// A limit correction above this wakes sleeping bodies.
constexpr float WakeChange = 0.1f;
// The largest velocity change of one limit correction.
constexpr float LargestChange = 25.0f;

// [r]x, with [r]x v = r x v.
Matrix3f CrossMatrix(const Vector3f& r)
{
    return Matrix3f(0.0f, -r.z, r.y, r.z, 0.0f, -r.x, -r.y, r.x, 0.0f);
}

Vector3f Negated(const Vector3f& v)
{
    return Vector3f(-v.x, -v.y, -v.z);
}

using Lanes = float __attribute__((vector_size(16)));

Lanes Splat(float s)
{
    return Lanes{s, s, s, s};
}

Lanes ToLanes(const Vector3f& v)
{
    return Lanes{v.x, v.y, v.z, 0.0f};
}

// A body's orientation R and world inverse inertia W as read by the cache:
// the columns of R as lanes, and each entry of W in every lane.
struct PoseLanes
{
    explicit PoseLanes(const RigidBody& body)
    {
        const Matrix3f& r = body.orientation;
        const Matrix3f& w = body.worldInverseInertia;
        for (int c = 0; c < 3; ++c)
        {
            rotation[c] = Lanes{r(0, c), r(1, c), r(2, c), 0.0f};
            for (int row = 0; row < 3; ++row)
                inertia[row][c] = Splat(w(row, c));
        }
    }

    // R v, a row at a time as the scalar product's (r_i0 v.x + r_i1 v.y) + r_i2 v.z.
    Lanes Rotate(const Vector3f& v) const
    {
        return rotation[0] * Splat(v.x) + rotation[1] * Splat(v.y) + rotation[2] * Splat(v.z);
    }

    // The columns of -[r]x W, worked out a column at a time: entry (i, c) is
    // the scalar product's (n_i0 w_0c + n_i1 w_1c) + n_i2 w_2c.
    void SpinColumns(const Vector3f& r, Lanes columns[3]) const
    {
        // The columns of -[r]x.
        const Lanes n0{-0.0f, -r.z, r.y, 0.0f};
        const Lanes n1{r.z, -0.0f, -r.x, 0.0f};
        const Lanes n2{-r.y, r.x, -0.0f, 0.0f};
        for (int c = 0; c < 3; ++c)
            columns[c] = n0 * inertia[0][c] + n1 * inertia[1][c] + n2 * inertia[2][c];
    }

    Lanes rotation[3];
    Lanes inertia[3][3];
};

Vector3f FromLanes(Lanes v)
{
    return Vector3f(v[0], v[1], v[2]);
}

// The columns of S [r]x, S given by its columns, worked out a column at a
// time: entry (i, j) is the scalar product's (s_i0 x_0j + s_i1 x_1j) + s_i2 x_2j.
void TimesCrossMatrix(const Lanes spin[3], const Vector3f& r, Lanes columns[3])
{
    const Matrix3f x = CrossMatrix(r);
    for (int j = 0; j < 3; ++j)
        columns[j] = spin[0] * Splat(x(0, j)) + spin[1] * Splat(x(1, j)) + spin[2] * Splat(x(2, j));
}

// d . (M d), M given by its columns: M d a row at a time as
// (m_i0 d.x + m_i1 d.y) + m_i2 d.z, then the scalar product.
[[gnu::always_inline]] inline float Quadratic(const Lanes m[3], const Vector3f& d)
{
    const Lanes product = m[0] * Splat(d.x) + m[1] * Splat(d.y) + m[2] * Splat(d.z);
    return d.x * product[0] + d.y * product[1] + d.z * product[2];
}

// What a body's point velocities are made of: inverse mass P and the three
// components of L, each in every lane.
struct Motion
{
    explicit Motion(const RigidBody& body)
        : linear(Splat(body.inverseMass) * ToLanes(body.momentum)), lx(Splat(body.angularMomentum.x)),
          ly(Splat(body.angularMomentum.y)), lz(Splat(body.angularMomentum.z))
    {
    }
    Lanes linear;
    Lanes lx;
    Lanes ly;
    Lanes lz;
};

// A body's velocity at a joint point: inverse mass P + spin L, where spin
// is given by its columns; each lane is the scalar row sum
// (m0 Lx + m1 Ly) + m2 Lz.
[[gnu::always_inline]] inline Lanes PointVelocity(const Motion& motion, const Lanes spin[3])
{
    const Lanes angular = spin[0] * motion.lx + spin[1] * motion.ly + spin[2] * motion.lz;
    return motion.linear + angular;
}

// Copies the floats of each value one after the other into out.
template <typename... Values>
void Gather(float* out, const Values&... values)
{
    static_assert(sizeof(Matrix3f) == 9 * sizeof(float) && sizeof(Vector3f) == 3 * sizeof(float));
    ((std::memcpy(out, &values, sizeof values), out += sizeof values / sizeof(float)), ...);
}

// Whether the floats of the values, one after the other, are the same bits
// as those stored from at on; at moves past them. The words are compared in
// place, sixteen bytes at a time (the last piece of a value overlapping the
// one before it), with no copy of the values first.
template <typename... Values>
[[gnu::always_inline]] inline bool SameBits(const float*& at, const Values&... values)
{
    using Words = std::uint32_t __attribute__((vector_size(16)));
    Words difference = {};
    std::uint64_t narrowDifference = 0;
    const auto compare = [&](const auto& value)
    {
        constexpr std::size_t size = sizeof value;
        static_assert(size % sizeof(float) == 0 && size >= 8);
        const unsigned char* bytes = reinterpret_cast<const unsigned char*>(&value);
        const unsigned char* stored = reinterpret_cast<const unsigned char*>(at);
        if constexpr (size < 16)
        {
            std::uint64_t x[2];
            std::uint64_t y[2];
            std::memcpy(&x[0], bytes, 8);
            std::memcpy(&x[1], bytes + size - 8, 8);
            std::memcpy(&y[0], stored, 8);
            std::memcpy(&y[1], stored + size - 8, 8);
            narrowDifference |= (x[0] ^ y[0]) | (x[1] ^ y[1]);
        }
        else
        {
            for (std::size_t offset = 0;; offset += 16)
            {
                if (offset + 16 > size)
                    offset = size - 16;
                Words x;
                Words y;
                std::memcpy(&x, bytes + offset, 16);
                std::memcpy(&y, stored + offset, 16);
                difference |= x ^ y;
                if (offset + 16 == size)
                    break;
            }
        }
        at += size / sizeof(float);
    };
    (compare(values), ...);
    return (difference[0] | difference[1] | difference[2] | difference[3]) == 0 && narrowDifference == 0;
}

// Zero when two values are the same bits: their 32-bit words, each
// exclusive-or, or-ed together.
template <typename T>
std::uint32_t BitDifference(const T& x, const T& y)
{
    static_assert(sizeof(T) % sizeof(std::uint32_t) == 0);
    constexpr int Words = sizeof(T) / sizeof(std::uint32_t);
    std::uint32_t wordsX[Words];
    std::uint32_t wordsY[Words];
    std::memcpy(wordsX, &x, sizeof(T));
    std::memcpy(wordsY, &y, sizeof(T));
    std::uint32_t difference = 0;
    for (int i = 0; i < Words; ++i)
        difference |= wordsX[i] ^ wordsY[i];
    return difference;
}

float Limited(float limit)
{
    return limit < BallJoint::MinDistance ? BallJoint::MinDistance : limit;
}

} // namespace

BallJoint::BallJoint()
    : PhysicsJoint(nullptr, nullptr), locked(false), applyToA(true), precomputedStep(-1), idleStep(-1),
      idleA(nullptr), idleB(nullptr), inertiaReadyA{}, inertiaReadyB{}, axesA(Matrix3f::IDENTITY),
      axesB(Matrix3f::IDENTITY), velocityCoupling(0.0f), spring{0.0f, 0.0f, 0.0f}, cached{}
{
    ball = this;
    SetLimits(MinDistance, MinDistance, MinDistance);
}

BallJoint::BallJoint(RigidBody* a, RigidBody* b, const Vector3f& anchorOnA, const Vector3f& anchorOnB,
                     const Matrix3f& axesOnA, const Matrix3f& axesOnB, float limit0, float limit1,
                     float limit2, float spring0, float spring1, float spring2)
    : PhysicsJoint(a, b), locked(false), applyToA(true), precomputedStep(-1), idleStep(-1), idleA(nullptr),
      idleB(nullptr), inertiaReadyA{}, inertiaReadyB{}, anchorA(anchorOnA), anchorB(anchorOnB),
      axesA(axesOnA), axesB(axesOnB), velocityCoupling(0.0f), spring{spring0, spring1, spring2}, cached{}
{
    ball = this;
    SetLimits(limit0, limit1, limit2);
}

BallJoint::BallJoint(RigidBody* a, RigidBody* b, float limit0, float limit1, float limit2, float spring0,
                     float spring1, float spring2, bool applyOnA)
    : PhysicsJoint(a, b), locked(false), applyToA(applyOnA), precomputedStep(-1), idleStep(-1),
      idleA(nullptr), idleB(nullptr), inertiaReadyA{}, inertiaReadyB{}, axesA(Matrix3f::IDENTITY),
      axesB(Matrix3f::IDENTITY), velocityCoupling(0.0f), spring{spring0, spring1, spring2}, cached{}
{
    ball = this;
    SetLimits(limit0, limit1, limit2);
}

BallJoint::~BallJoint() = default;

void BallJoint::SetLimits(float limit0, float limit1, float limit2)
{
    SetMaxDistance(0, Limited(limit0));
    SetMaxDistance(1, Limited(limit1));
    SetMaxDistance(2, Limited(limit2));
    SetMaxDistance(AnchorPair, MinDistance);
}

void BallJoint::SetMaxDistance(int pair, float distance)
{
    if (pair < 0 || pair > AnchorPair)
        return;
    maxDistance[pair] = distance;
    maxDistanceSquared[pair] = distance * distance;
    idleStep = -1;
}

bool BallJoint::MovesA() const
{
    return applyToA && !bodyA->fixed && !bodyA->sleeping;
}

bool BallJoint::MovesB() const
{
    return !bodyB->fixed && !bodyB->sleeping;
}

[[gnu::always_inline]] inline void BallJoint::Precompute(const PhysicsWorld& world)
{
    const std::int64_t count = world.GetStepCount();
    if (count != precomputedStep)
        Recompute(count);
}

void BallJoint::Recompute(std::int64_t count)
{
    precomputedStep = count;
    // A new cache: no call has read it yet.
    idleStep = -1;
    const RigidBody& a = *bodyA;
    const RigidBody& b = *bodyB;
    const PoseLanes poseA(a);
    const PoseLanes poseB(b);
    const Lanes positionA = ToLanes(a.position);
    const Lanes positionB = ToLanes(b.position);
    for (int k = 0; k < 4; ++k)
    {
        cached[k] = maxDistance[k] != FLT_MAX || (k < AnchorPair && spring[k] != 0.0f);
        if (!cached[k])
            continue;
        const Vector3f localA = k < AnchorPair ? anchorA + axesA.GetColumn(k) : anchorA;
        const Vector3f localB = k < AnchorPair ? anchorB + axesB.GetColumn(k) : anchorB;
        const Lanes rotatedA = poseA.Rotate(localA);
        const Lanes rotatedB = poseB.Rotate(localB);
        offsetA[k] = FromLanes(rotatedA);
        offsetB[k] = FromLanes(rotatedB);
        poseA.SpinColumns(offsetA[k], spinColumnsA[k]);
        poseB.SpinColumns(offsetB[k], spinColumnsB[k]);
        inertiaReadyA[k] = false;
        inertiaReadyB[k] = false;
        // (B's position + its offset) - (A's position + its offset).
        const Lanes apart = (positionB + rotatedB) - (positionA + rotatedA);
        separation[k] = FromLanes(apart);
        separationLanes[k] = ToLanes(separation[k]);
    }
}

[[gnu::always_inline]] inline float BallJoint::InverseMass(int pair, const Vector3f& direction, bool onA,
                                                           bool onB)
{
    float inverse = 0.0f;
    if (onA)
    {
        if (!inertiaReadyA[pair])
        {
            TimesCrossMatrix(spinColumnsA[pair], offsetA[pair], inertiaA[pair]);
            inertiaReadyA[pair] = true;
        }
        inverse = Quadratic(inertiaA[pair], direction) + bodyA->inverseMass;
    }
    float inverseB = 0.0f;
    if (onB)
    {
        if (!inertiaReadyB[pair])
        {
            TimesCrossMatrix(spinColumnsB[pair], offsetB[pair], inertiaB[pair]);
            inertiaReadyB[pair] = true;
        }
        inverseB = Quadratic(inertiaB[pair], direction) + bodyB->inverseMass;
    }
    return inverse + inverseB;
}

void BallJoint::ApplyForces(PhysicsWorld& world)
{
    if (locked || !bodyA || !bodyB)
        return;
    Precompute(world);
    RigidBody& a = *bodyA;
    RigidBody& b = *bodyB;
    const float dt = world.GetStepTime();
    const float inverseDt = world.GetInverseStepTime();

    // The momenta do not change between the passes, so each pass adds the
    // same forces again: they are worked out once and then added pass by
    // pass, pair by pair, in the order of four full passes.
    bool pullsA[AnchorPair] = {false, false, false};
    bool pullsB[AnchorPair] = {false, false, false};
    Vector3f forces[AnchorPair];
    Vector3f torquesA[AnchorPair];
    Vector3f torquesB[AnchorPair];
    // The relative velocities of the pairs, B's point less A's.
    const Motion motionA(a);
    const Motion motionB(b);
    for (int k = 0; k < AnchorPair; ++k)
    {
        if (spring[k] == 0.0f)
            continue;
        const Lanes relative =
            PointVelocity(motionB, spinColumnsB[k]) - PointVelocity(motionA, spinColumnsA[k]);
        const Vector3f velocity(relative[0], relative[1], relative[2]);
        const Vector3f predicted = separation[k] + dt * velocity;
        if (static_cast<double>(predicted.SquaredLength()) <= SpringRestSquared)
            continue;
        const float length = predicted.Length();
        const double scale = SpringTarget / static_cast<double>(length);
        const Vector3f target(static_cast<float>(static_cast<double>(predicted.x) * scale),
                              static_cast<float>(static_cast<double>(predicted.y) * scale),
                              static_cast<float>(static_cast<double>(predicted.z) * scale));
        const Vector3f change = inverseDt * (target - predicted) - velocity;
        const float size = change.Length();
        if (static_cast<double>(size) < SmallestChange)
            continue;
        const Vector3f direction = change / size;
        const bool onA = MovesA();
        const bool onB = MovesB();
        if (!onA && !onB)
            continue;
        const float inverseMass = InverseMass(k, direction, onA, onB);
        const float wanted = size / inverseMass;
        const float strength = wanted < spring[k] ? wanted : spring[k];
        const Vector3f force = strength * direction;
        pullsA[k] = onA;
        pullsB[k] = onB;
        forces[k] = force;
        if (onA)
            torquesA[k] = offsetA[k].Cross(force);
        if (onB)
            torquesB[k] = offsetB[k].Cross(force);
    }
    // The sums are kept in registers, each body's in its own order; a joint
    // of a body with itself adds into the one body in the order of the
    // passes.
    if (&a != &b)
    {
        Vector3f torqueA = a.torque;
        Vector3f forceA = a.force;
        Vector3f torqueB = b.torque;
        Vector3f forceB = b.force;
        for (int pass = 0; pass < 4; ++pass)
        {
            for (int k = 0; k < AnchorPair; ++k)
            {
                if (pullsA[k])
                {
                    torqueA = torqueA - torquesA[k];
                    forceA = forceA - forces[k];
                }
                if (pullsB[k])
                {
                    torqueB += torquesB[k];
                    forceB += forces[k];
                }
            }
        }
        a.torque = torqueA;
        a.force = forceA;
        b.torque = torqueB;
        b.force = forceB;
    }
    else
    {
        for (int pass = 0; pass < 4; ++pass)
        {
            for (int k = 0; k < AnchorPair; ++k)
            {
                if (pullsA[k])
                {
                    a.torque = a.torque - torquesA[k];
                    a.force = a.force - forces[k];
                }
                if (pullsB[k])
                {
                    b.torque += torquesB[k];
                    b.force += forces[k];
                }
            }
        }
    }

    if (velocityCoupling != 0.0f)
    {
        const Vector3f difference = a.inverseMass * a.momentum - b.inverseMass * b.momentum;
        const float inverseMass = (1.0f / b.mass + (applyToA ? 1.0f / a.mass : 0.0f)) * dt;
        // A K of 0 gives FLT_MAX in every component.
        const Vector3f force = (difference - (1.0f - velocityCoupling) * difference) / inverseMass;
        if (applyToA)
            a.force = a.force - force;
        b.force += force;
    }
}

void BallJoint::BeginStep()
{
}

void BallJoint::PrepareSolve(PhysicsWorld& /*world*/)
{
}

void BallJoint::EndStep()
{
}

void BallJoint::Solve(PhysicsWorld& world, int /*iteration*/, int /*count*/)
{
    if (!bodyA || !bodyB)
        return;
    if (locked)
    {
        LockRigidly();
        return;
    }
    Precompute(world);
    RigidBody& a = *bodyA;
    RigidBody& b = *bodyB;
    const float dt = world.GetStepTime();
    const float inverseDt = world.GetInverseStepTime();

    // A call is a function of the cache and of the bodies' momenta and
    // inverse masses and the step time and its inverse: when the last call
    // changed nothing and they are the same bits again, neither does this one.
    if (idleStep == precomputedStep && idleA == &a && idleB == &b)
    {
        const SolveInputs& last = idleInputs;
        const std::uint32_t difference = BitDifference(a.momentum, last.momentumA) |
                                         BitDifference(a.angularMomentum, last.angularMomentumA) |
                                         BitDifference(b.momentum, last.momentumB) |
                                         BitDifference(b.angularMomentum, last.angularMomentumB) |
                                         BitDifference(a.inverseMass, last.inverseMassA) |
                                         BitDifference(b.inverseMass, last.inverseMassB) |
                                         BitDifference(dt, last.stepTime) |
                                         BitDifference(inverseDt, last.inverseStepTime);
        if (difference == 0)
            return;
    }
    bool changed = false;

    const Lanes dtLanes = Splat(dt);
    // The momenta change only with this joint's own impulses below.
    Motion motionA(a);
    Motion motionB(b);
    for (int k = 0; k < 4; ++k)
    {
        if (maxDistance[k] == FLT_MAX)
            continue;
        // The relative velocity and the predicted separation, lane by lane.
        const Lanes velocityLanes =
            PointVelocity(motionB, spinColumnsB[k]) - PointVelocity(motionA, spinColumnsA[k]);
        const Lanes predictedLanes = separationLanes[k] + dtLanes * velocityLanes;
        const Vector3f predicted(predictedLanes[0], predictedLanes[1], predictedLanes[2]);
        if (predicted.SquaredLength() <= maxDistanceSquared[k])
            continue;
        const float length = predicted.Length();
        if (length <= SmallestSeparation)
            continue;
        // change = inverseDt (target - predicted) - velocity, with the target
        // (maxDistance / length) predicted.
        const Lanes targetLanes = Splat(maxDistance[k] / length) * predictedLanes;
        const Lanes changeLanes = Splat(inverseDt) * (targetLanes - predictedLanes) - velocityLanes;
        const Vector3f change(changeLanes[0], changeLanes[1], changeLanes[2]);
        float size = change.Length();
        if (static_cast<double>(size) < SmallestChange)
            continue;
        // Past here a call may wake bodies, raise the world's largest change
        // or give impulses.
        changed = true;
        const Vector3f direction = change / size;
        if (size > WakeChange)
        {
            // WakeUp leaves an awake body alone.
            if (a.sleeping)
                world.WakeUp(&a);
            if (b.sleeping)
                world.WakeUp(&b);
        }
        const bool onA = MovesA();
        const bool onB = MovesB();
        if (!onA && !onB)
            continue;
        if (size > LargestChange)
            size = LargestChange;
        if (size > world.GetMaxChange())
            world.SetMaxChange(size);
        const float inverseMass = InverseMass(k, direction, onA, onB);
        const Vector3f impulse = (size / inverseMass) * direction;
        if (onA)
        {
            a.ApplyImpulse(offsetA[k], Negated(impulse));
            motionA = Motion(a);
        }
        if (onB)
        {
            b.ApplyImpulse(offsetB[k], impulse);
            motionB = Motion(b);
        }
    }
    if (changed)
    {
        idleStep = -1;
        return;
    }
    idleStep = precomputedStep;
    idleA = &a;
    idleB = &b;
    // Without a change the momenta are still those the call began with.
    idleInputs = {a.momentum,    a.angularMomentum, b.momentum, b.angularMomentum,
                  a.inverseMass, b.inverseMass,     dt,         inverseDt};
}

bool BallJoint::IsInactive() const
{
    if (!bodyA || !bodyB)
        return true;
    return (bodyA->sleeping || bodyA->fixed) && (bodyB->sleeping || bodyB->fixed);
}

bool BallJoint::IsActive() const
{
    return !IsInactive();
}

void BallJoint::LockRigidly()
{
    if (!bodyA || !bodyB)
        return;
    const RigidBody& a = *bodyA;
    RigidBody& b = *bodyB;
    const Vector3f spin = a.worldInverseInertia * a.angularMomentum;
    const Vector3f velocity = a.inverseMass * a.momentum;

    static_assert(5 * sizeof(Matrix3f) + 3 * sizeof(Vector3f) == LockInputCount * sizeof(float));
    static_assert(3 * sizeof(Matrix3f) + sizeof(Vector3f) + sizeof b.box == LockOutputCount * sizeof(float));
    const float* input = lockInputs;
    const float* output = lockOutputs;
    if (lockA != &a || lockB != &b || lockShape != b.shape ||
        !SameBits(input, a.orientation, a.position, anchorA, anchorB, axesA, axesB, b.bodyInverseInertia,
                  b.bodyInertia) ||
        !SameBits(output, b.orientation, b.inverseOrientation, b.position, b.worldInverseInertia, b.box))
    {
        // What the pose part reads, before it writes (A may be B).
        Gather(lockInputs, a.orientation, a.position, anchorA, anchorB, axesA, axesB, b.bodyInverseInertia,
               b.bodyInertia);
        b.orientation = a.orientation * axesA * axesB.Transpose();
        b.inverseOrientation = b.orientation.Transpose();
        b.position = a.position + a.orientation * anchorA - b.orientation * anchorB;
        b.worldInverseInertia = b.orientation * b.bodyInverseInertia * b.inverseOrientation;
        b.UpdateBounds();
        lockInertia = b.orientation * b.bodyInertia * b.inverseOrientation;
        lockA = &a;
        lockB = &b;
        lockShape = b.shape;
        Gather(lockOutputs, b.orientation, b.inverseOrientation, b.position, b.worldInverseInertia, b.box);
    }
    b.momentum = b.mass * (velocity + spin.Cross(b.position - a.position));
    b.angularMomentum = lockInertia * spin;
}

} // namespace Fm3
