#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"
#include "game/physics/joint/PhysicsJoint.h"

#include <cstdint>

namespace Fm3
{

// Couples four point pairs of two bodies: the tips of three axes fixed in
// each body (pairs 0, 1, 2: anchor + axis k) and the anchors (pair 3). A
// pair with a limit is held within its maximum distance by impulses; an
// axis-tip pair with a spring is pulled together by a bounded force; and the
// two bodies' linear velocities can be coupled. With apply-to-A clear only B
// is moved, by impulses, springs and the coupling alike; a fixed body is
// never moved, and a sleeping one only after a limit correction above 0.1
// has woken it.
//
// Offsets, inertia products and separations of the pairs in use are worked
// out once per world step count (Precompute) and reused by the force pass
// and every solver iteration of that count.
class BallJoint : public PhysicsJoint
{
public:
    // Pair 3: the anchors.
    static constexpr int AnchorPair = 3;
    // Limits are never below this.
    static constexpr float MinDistance = 0.01f;

    // No bodies; anchors at the origin, axes identity, every limit 0.01, no
    // springs, no coupling, apply-to-A set.
    BallJoint();
    // The limits of the axis tips (each at least 0.01), the anchor limit
    // 0.01, and the springs of the axis tips; apply-to-A set.
    BallJoint(RigidBody* a, RigidBody* b, const Vector3f& anchorOnA, const Vector3f& anchorOnB,
              const Matrix3f& axesOnA, const Matrix3f& axesOnB, float limit0, float limit1, float limit2,
              float spring0, float spring1, float spring2);
    // Anchors at the bodies' origins, axes identity; limits and springs as
    // above.
    BallJoint(RigidBody* a, RigidBody* b, float limit0, float limit1, float limit2, float spring0,
              float spring1, float spring2, bool applyOnA);
    ~BallJoint() override;

    // The springs (four passes of the same forces, so each pulls with four
    // times its force per step) and the velocity coupling; nothing while
    // locked.
    void ApplyForces(PhysicsWorld& world) override;
    // Nothing at the step's start and end or before the solver phases; final,
    // so that the world leaves these calls out for a ball joint.
    void BeginStep() final;
    void PrepareSolve(PhysicsWorld& world) final;
    void EndStep() final;
    // The limit impulses of one iteration (every call alike), or, while
    // locked, B placed rigidly on A. A call that would read the same cache,
    // momenta, inverse masses and step time as the last one, which changed
    // nothing, returns at once.
    void Solve(PhysicsWorld& world, int iteration, int count) final;
    // Both bodies asleep or fixed.
    bool IsInactive() const override;
    bool IsActive() const override;
    // Places B rigidly on A: the orientation A.R axes A axes B^T, anchor B on
    // anchor A, moving with A's velocity and spin.
    virtual void LockRigidly();

    // Sets limit k as given (FLT_MAX: unlimited) and its square.
    void SetMaxDistance(int pair, float distance);
    float GetMaxDistance(int pair) const { return maxDistance[pair]; }
    float GetMaxDistanceSquared(int pair) const { return maxDistanceSquared[pair]; }
    float GetSpring(int axis) const { return spring[axis]; }

    // Whether pair k takes part in the cache (limited, or an axis tip with a
    // spring), and its separation (B's point less A's) as last worked out.
    bool IsCached(int pair) const { return cached[pair]; }
    const Vector3f& GetSeparation(int pair) const { return separation[pair]; }
    std::int64_t GetPrecomputedStep() const { return precomputedStep; }

    // While set the joint acts by placing B rigidly, not by forces.
    bool locked;
    // Forces and impulses act on A only while set.
    bool applyToA;

private:
    // Four floats worked on at once, lane by lane (x, y, z and an unused
    // fourth): each lane's sums and products are those of the scalar code,
    // in the same order.
    using Lanes = float __attribute__((vector_size(16)));
    using InertiaColumns = Lanes[3];
    // The last solver call that changed nothing: the step count of its cache
    // (-1: none since), its bodies, and their momenta and inverse masses and
    // the step time and its inverse it read.
    struct SolveInputs
    {
        Vector3f momentumA;
        Vector3f angularMomentumA;
        Vector3f momentumB;
        Vector3f angularMomentumB;
        float inverseMassA;
        float inverseMassB;
        float stepTime;
        float inverseStepTime;
    };

    // What the solver reads comes first, about in the order it reads it, so
    // that a call touches few and adjacent cache lines.
    std::int64_t precomputedStep;
    std::int64_t idleStep;
    const RigidBody* idleA;
    const RigidBody* idleB;
    SolveInputs idleInputs = {};
    // Limits of the pairs (FLT_MAX: unlimited) and their squares.
    float maxDistance[4];
    float maxDistanceSquared[4];
    // The cache, per pair: the separation, and the columns of spinA = -[rA]x
    // A's world inverse inertia and spinB = -[rB]x B's, as lanes.
    Lanes separationLanes[4];
    Lanes spinColumnsA[4][3];
    Lanes spinColumnsB[4][3];
    Vector3f offsetA[4];
    Vector3f offsetB[4];
    // Whether inertiaA / inertiaB of the pair are worked out for this count.
    bool inertiaReadyA[4];
    bool inertiaReadyB[4];
    // Columns of spinA [rA]x and of spinB [rB]x, as lanes (x, y, z).
    InertiaColumns inertiaA[4];
    InertiaColumns inertiaB[4];

public:
    // In each body's frame.
    Vector3f anchorA;
    Vector3f anchorB;
    // Column k is axis k.
    Matrix3f axesA;
    Matrix3f axesB;
    // Pulls B's velocity towards A's: 0 leaves it alone.
    float velocityCoupling;

private:
    void SetLimits(float limit0, float limit1, float limit2);
    // Works the cache out when the world's step count differs from the one
    // it was worked out for.
    void Precompute(const PhysicsWorld& world);
    // Works the cache out for the step count.
    void Recompute(std::int64_t count);
    // The inverse mass the two bodies present along the unit direction at
    // pair k.
    // Works inertiaA or inertiaB of the pair out the first time this step
    // count needs it.
    float InverseMass(int pair, const Vector3f& direction, bool onA, bool onB);
    bool MovesA() const;
    bool MovesB() const;

    // The most force of each axis-tip spring; 0: none.
    float spring[3];
    // Whether pair k takes part in the cache (limited, or an axis tip with a
    // spring), and its separation as a vector.
    bool cached[4];
    Vector3f separation[4];

    // The last LockRigidly: the bodies and B's shape, what its pose part
    // read (A's R and position, the anchors, the axes, B's body inertia and
    // its inverse, in this order), what it wrote into B (R, R^T, position,
    // world inverse inertia and box, in this order), and B's world inertia
    // R I R^T. While all of it is the same bits again, the pose part would
    // write what B already holds, and only the momenta are worked out.
    static constexpr int LockInputCount = 54;
    static constexpr int LockOutputCount = 36;
    const RigidBody* lockA = nullptr;
    const RigidBody* lockB = nullptr;
    const void* lockShape = nullptr;
    float lockInputs[LockInputCount] = {};
    float lockOutputs[LockOutputCount] = {};
    Matrix3f lockInertia;
};

} // namespace Fm3
