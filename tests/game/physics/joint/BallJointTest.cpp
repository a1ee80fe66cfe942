/*
 * Checks how a BallJoint ties two rigid bodies together through four pairs of points: the tips of
 * three axes fixed to each body and, at index AnchorPair, the two anchors. Many tests build a
 * JointedPair, set momenta, limits or springs, and then either run whole world steps or call
 * Solve, ApplyForces or LockRigidly directly to watch one stage by itself. The expected numbers
 * rest on masses of 1, so that momentum equals velocity, and on a step Dt of 0.01. The last tests
 * lock the joint and compare B byte for byte with what a joint without an earlier placement
 * writes.
 */
#include "game/physics/joint/BallJoint.h"
#include "game/physics/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>

using namespace Fm3;
using namespace PhysicsTesting;

namespace
{

// The world points of pair k of the joint: B's less A's.
Vector3f PairSeparation(const BallJoint& joint, int pair)
{
    // An index below AnchorPair picks the tip of one axis, the anchor plus that column of the
    // axes; AnchorPair picks the bare anchor. Both are still in the body's own coordinates here.
    const Vector3f localA =
        pair < BallJoint::AnchorPair ? joint.anchorA + joint.axesA.GetColumn(pair) : joint.anchorA;
    const Vector3f localB =
        pair < BallJoint::AnchorPair ? joint.anchorB + joint.axesB.GetColumn(pair) : joint.anchorB;
    // Each local point is turned by its body's orientation and then moved by its position. The
    // result is zero when the two points coincide, and its length is what the joint's limit for
    // that pair bounds.
    return (joint.bodyB->position + joint.bodyB->orientation * localB) -
           (joint.bodyA->position + joint.bodyA->orientation * localA);
}

// The body's 72-byte state record.
std::string BodyState(const RigidBody& body)
{
    // The string gets its length explicitly because the record may hold zero bytes. Comparing two
    // such strings compares bits, so 0.0 and -0.0 count as different, which a comparison of floats
    // would let pass.
    ByteArray bytes;
    body.RecordState(bytes);
    return std::string(reinterpret_cast<const char*>(bytes.GetArray()),
                       static_cast<std::size_t>(bytes.GetQuantity()));
}

// Two unit boxes of mass 1 with the joint between them, in a world without
// gravity; B starts at offset from A.
struct JointedPair
{
    // One limit and one spring serve all three axis pairs. The anchor pair takes neither: it keeps
    // its limit of 0.01 until a test calls SetMaxDistance(AnchorPair, ...), so a pair that starts
    // further apart than that is corrected by Solve even with limit at FLT_MAX.
    explicit JointedPair(const Vector3f& offset, float limit = 0.0f, float spring = 0.0f,
                         bool applyOnA = true, float gravity = 0.0f)
        : shape(0.5f, 0.5f, 0.5f), world(Dt, 0.0f, gravity, 0.0f)
    {
        a = MakeBody(shape, 1.0f, Vector3f::ZERO, 1);
        b = MakeBody(shape, 1.0f, offset, 1);
        world.AddBody(a);
        world.AddBody(b);
        joint = new BallJoint(a, b, limit, limit, limit, spring, spring, spring, applyOnA);
        world.AddJoint(joint);
    }

    // Declared before the world because members are destroyed in reverse order: the shape that the
    // bodies were made with is still there while the world is torn down.
    TestBoxShape shape;
    PhysicsWorld world;
    // Plain pointers that this struct does not delete. The bodies and the joint are handed to the
    // world in the constructor, and the tests use these to reach them afterwards.
    RigidBody* a;
    RigidBody* b;
    BallJoint* joint;
};

} // namespace

TEST(BallJoint, LimitsBelowOneHundredthBecomeOneHundredthAndTheAnchorsAreHeldWithin)
{
    const struct
    {
        // The limit passed to the constructor and the one expected back, max(given, 0.01). The row
        // with exactly 0.01 fixes the boundary, and FLT_MAX must come through unchanged because it
        // stands for no limit.
        float given;
        float kept;
    } cases[] = {{0.0f, 0.01f},  {0.005f, 0.01f}, {-1.0f, 0.01f},
                 {0.01f, 0.01f}, {0.05f, 0.05f},  {FLT_MAX, FLT_MAX}};
    for (const auto& c : cases)
    {
        // Null bodies are enough as only constructors and getters run. The two joints put 0.2 in
        // different places, (given, 0.2, given) here and (0.2, given, given) below, so limits
        // stored under the wrong index would show.
        const BallJoint full(nullptr, nullptr, Vector3f::ZERO, Vector3f::ZERO, Matrix3f::IDENTITY,
                             Matrix3f::IDENTITY, c.given, 0.2f, c.given, 0.0f, 0.0f, 0.0f);
        const BallJoint plain(nullptr, nullptr, 0.2f, c.given, c.given, 0.0f, 0.0f, 0.0f, false);
        EXPECT_EQ(full.GetMaxDistance(0), c.kept) << c.given;
        EXPECT_EQ(full.GetMaxDistance(1), 0.2f) << c.given;
        EXPECT_EQ(full.GetMaxDistance(2), c.kept) << c.given;
        EXPECT_EQ(plain.GetMaxDistance(1), c.kept) << c.given;
        EXPECT_FALSE(plain.applyToA);
        EXPECT_TRUE(full.applyToA);
        for (const BallJoint* joint : {&full, &plain})
        {
            // Neither constructor takes a limit for the anchors, so they stay at 0.01 even when
            // the axis limits are FLT_MAX.
            EXPECT_EQ(joint->GetMaxDistance(BallJoint::AnchorPair), 0.01f) << c.given;
            // The square must come from the kept limit, not the given one: for -1 it is 0.01 *
            // 0.01 and not 1. For FLT_MAX both sides overflow to infinity, which still compares
            // equal.
            for (int k = 0; k < 4; ++k)
                EXPECT_EQ(joint->GetMaxDistanceSquared(k),
                          joint->GetMaxDistance(k) * joint->GetMaxDistance(k));
            EXPECT_EQ(joint->velocityCoupling, 0.0f);
            EXPECT_FALSE(joint->locked);
            EXPECT_TRUE(joint->enabled);
            // -1 means that no step has been precomputed yet; after a first world step the value
            // is 1, as a later test checks.
            EXPECT_EQ(joint->GetPrecomputedStep(), -1);
        }
    }
    const BallJoint defaults;
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(defaults.GetMaxDistance(k), 0.01f) << k;
    EXPECT_TRUE(defaults.applyToA);
    EXPECT_EQ(defaults.axesA, Matrix3f::IDENTITY);
}

TEST(BallJoint, ADefaultJointHoldsAllFourPointPairsWithinOneHundredth)
{
    // B starts where A is and both are knocked about; every pair stays
    // within its limit after every step.
    JointedPair pair(Vector3f::ZERO, 0.0f, 0.0f, true, GravityY);
    pair.a->momentum = Vector3f(3.0f, 1.0f, -2.0f);
    pair.b->angularMomentum = Vector3f(0.2f, -0.5f, 0.3f);
    pair.a->angularMomentum = Vector3f(-0.1f, 0.2f, 0.1f);
    float worst = 0.0f;
    for (int step = 0; step < 300; ++step)
    {
        // The separations are measured after the complete step, when the positions have moved, so
        // this checks the outcome of the solving and not just the momenta it set.
        pair.world.Step(false);
        for (int k = 0; k < 4; ++k)
            worst = std::fmax(worst, PairSeparation(*pair.joint, k).Length());
    }
    // One percent is allowed on top of the limit, 0.0101 in all, for rounding and for turns within
    // a step that a prediction along straight lines does not meet exactly.
    EXPECT_LE(worst, 0.01f * 1.01f);
    // The bodies start in the same pose, so each separation begins at 0. A worst value still at 0
    // would mean that the knocks had not pulled the pairs apart and that the check above had
    // tested nothing.
    EXPECT_GT(worst, 0.0f);
}

// The joint judges where a pair will be at the end of the step, not where it is now. At 50 m/s B
// goes from -0.5 to -0.5 + 50 * 0.01 = 0, inside the limit of 0.01, and is left alone; at rest it
// would stay 0.5 away and is pushed.
TEST(BallJoint, APairPredictedWithinItsLimitGetsNoImpulseHoweverFast)
{
    const struct
    {
        const char* name;
        float speed; // B's x speed towards A's side
        bool pushed;
    } cases[] = {
        {"closing fast onto the limit", 50.0f, false},
        {"at rest half a metre away", 0.0f, true},
    };
    for (const auto& c : cases)
    {
        // Half a metre in a step at 50 m/s: the predicted separation is 0.
        JointedPair pair(Vector3f(-0.5f, 0.0f, 0.0f));
        pair.b->momentum = Vector3f(c.speed, 0.0f, 0.0f);
        // Copies, since Solve changes the momenta in place.
        const Vector3f aBefore = pair.a->momentum;
        const Vector3f bBefore = pair.b->momentum;
        pair.joint->Solve(pair.world, 0, 3);
        // Both bodies must react or stay alike, because the pair is built with applyOnA true and
        // the impulse then acts on A as well as on B.
        EXPECT_EQ(pair.a->momentum != aBefore, c.pushed) << c.name;
        EXPECT_EQ(pair.b->momentum != bBefore, c.pushed) << c.name;
    }
}

// A call after one that changed nothing returns at once only while it would
// read the same momenta, limits and cache: each change below must be acted on.
TEST(BallJoint, AfterACallThatChangedNothingAChangedMomentumOrLimitIsStillCorrected)
{
    const struct
    {
        const char* name;
        // Lambdas without captures convert to plain function pointers, so each row can carry its
        // own change to the pair.
        void (*change)(JointedPair&);
        bool corrected;
    } cases[] = {
        {"nothing changed", [](JointedPair&) {}, false},
        {"B given speed", [](JointedPair& p) { p.b->momentum = Vector3f(50.0f, 0.0f, 0.0f); }, true},
        {"A given spin", [](JointedPair& p) { p.a->angularMomentum = Vector3f(0.0f, 0.0f, 30.0f); }, true},
        {"a limit shortened", [](JointedPair& p) { p.joint->SetMaxDistance(0, 0.1f); }, true},
    };
    for (const auto& c : cases)
    {
        // Every pair 0.3 apart, within its limit of 0.5.
        JointedPair pair(Vector3f(0.3f, 0.0f, 0.0f), 0.5f);
        // The constructor leaves the anchors at 0.01. Without this, the distance of 0.3 would make
        // the first Solve push, and there would be no call that changed nothing to start from.
        pair.joint->SetMaxDistance(BallJoint::AnchorPair, 0.5f);
        // This first call finds the pairs within their limits and leaves the momenta at zero,
        // which the two assertions make sure of before anything is changed.
        pair.joint->Solve(pair.world, 0, 3);
        ASSERT_EQ(pair.a->momentum, Vector3f::ZERO) << c.name;
        ASSERT_EQ(pair.b->momentum, Vector3f::ZERO) << c.name;
        // B at 50 m/s would reach 0.3 + 0.5 = 0.8, past the limit of 0.5, and the shortened limit
        // of 0.1 is already exceeded at 0.3. An early return based on the first call alone would
        // miss both.
        c.change(pair);
        const std::string aBefore = BodyState(*pair.a);
        const std::string bBefore = BodyState(*pair.b);
        pair.joint->Solve(pair.world, 1, 3);
        // The whole record is compared because a correction may show in the angular momentum
        // alone, or on just one of the bodies.
        EXPECT_EQ(BodyState(*pair.a) != aBefore || BodyState(*pair.b) != bBefore, c.corrected) << c.name;
    }
}

// The velocity change needed is (distance - 0.01) / Dt. That gives 99 for 1.0 and 49 for 0.5, both
// cut to 25, while 0.1 gives 9 and 0.05 gives 4, which pass uncut.
TEST(BallJoint, ARequiredVelocityChangeAboveTwentyFiveIsCorrectedWithTwentyFive)
{
    const struct
    {
        float distance;
        float corrected;
    } cases[] = {{1.0f, 25.0f}, {0.5f, 25.0f}, {0.1f, 9.0f}, {0.05f, 4.0f}};
    for (const auto& c : cases)
    {
        // Only the anchors are limited.
        JointedPair pair(Vector3f(c.distance, 0.0f, 0.0f), FLT_MAX);
        // The world collects the largest change made. It is set to 0 first so that the value read
        // after Solve belongs to this call.
        pair.world.SetMaxChange(0.0f);
        pair.joint->Solve(pair.world, 0, 3);
        // The anchors' relative velocity: B's less A's, along -x.
        const Vector3f relative =
            pair.b->GetPointVelocity(Vector3f::ZERO) - pair.a->GetPointVelocity(Vector3f::ZERO);
        // B lies on the +x side of A, so closing the gap means a negative x velocity relative to
        // A. With equal masses each body takes a share, which is why the difference is checked and
        // not B alone.
        EXPECT_NEAR(relative.x, -c.corrected, 1e-4f) << c.distance;
        EXPECT_NEAR(pair.world.GetMaxChange(), c.corrected, 1e-4f) << c.distance;
        // The axis pairs have neither a limit nor a spring here, so nothing is prepared for them;
        // only the anchors have a limit to enforce.
        EXPECT_FALSE(pair.joint->IsCached(0));
        EXPECT_TRUE(pair.joint->IsCached(BallJoint::AnchorPair));
    }
}

TEST(BallJoint, WithApplyToAClearANeverMovesButBDoesAlsoByTheCoupling)
{
    for (bool applyOnA : {false, true})
    {
        // A beside a lone twin in a world of its own: without apply-to-A they
        // stay bit-identical.
        JointedPair pair(Vector3f(0.6f, 0.1f, 0.0f), 0.02f, 3.0f, applyOnA, GravityY);
        // Limits, springs, coupling and gravity all act at once, so any one of them that reached A
        // in spite of applyOnA being false would break the match with the twin.
        pair.joint->velocityCoupling = 0.5f;
        pair.a->momentum = Vector3f(0.5f, 0.0f, 0.0f);
        pair.b->momentum = Vector3f(-1.0f, 2.0f, 0.5f);
        PhysicsWorld alone(Dt, 0.0f, GravityY, 0.0f);
        RigidBody* twin = MakeBody(pair.shape, 1.0f, Vector3f::ZERO, 1);
        twin->momentum = pair.a->momentum;
        alone.AddBody(twin);
        // A second lone world holds a copy of B without a joint. It shows where B would have gone
        // by itself, so a difference proves that the joint acted on it.
        PhysicsWorld free(Dt, 0.0f, GravityY, 0.0f);
        RigidBody* freeB = MakeBody(pair.shape, 1.0f, pair.b->position, 1);
        freeB->momentum = pair.b->momentum;
        free.AddBody(freeB);

        for (int step = 0; step < 50; ++step)
        {
            pair.world.Step(false);
            alone.Step(false);
            free.Step(false);
        }
        // The digest of a world with one body is that body's record, so it can be compared with
        // A's directly. With applyOnA true the two must differ, which shows that the comparison is
        // able to fail.
        EXPECT_EQ(StateDigest(alone) == BodyState(*pair.a), !applyOnA) << applyOnA;
        EXPECT_NE(pair.b->position, freeB->position) << applyOnA;
    }

    // The coupling alone: B's force is pulled towards A's velocity, A keeps
    // its own.
    JointedPair coupled(Vector3f(0.0f, 0.0f, 0.0f), FLT_MAX, 0.0f, false);
    coupled.joint->velocityCoupling = 0.5f;
    coupled.a->momentum = Vector3f(2.0f, 0.0f, 0.0f);
    // ApplyForces is called without a step so that the force can be read before anything
    // integrates it. Limits and springs play no part: the bodies start together and the spring is
    // 0.
    coupled.joint->ApplyForces(coupled.world);
    EXPECT_EQ(coupled.a->force, Vector3f::ZERO);
    // (dv - dv (1 - c)) / (dt / m_B) = (2 - 1) / 0.01.
    EXPECT_NEAR(coupled.b->force.x, 100.0f, 1e-3f);
}

TEST(BallJoint, OnlyLimitedPairsAndAxisTipsWithASpringAreCached)
{
    const struct
    {
        const char* name;
        // Only axis 1 varies between the rows. Axis 0 is limited throughout and axis 2 has neither
        // a limit nor a spring, so they frame the result with a pair that must be cached and one
        // that must not.
        float limit1;
        float spring1;
        bool cached1;
    } cases[] = {
        {"unlimited without a spring", FLT_MAX, 0.0f, false},
        {"unlimited with a spring", FLT_MAX, 2.0f, true},
        {"limited without a spring", 0.1f, 0.0f, true},
    };
    for (const auto& c : cases)
    {
        TestBoxShape shape(0.5f, 0.5f, 0.5f);
        PhysicsWorld world(Dt, 0.0f, 0.0f, 0.0f);
        RigidBody* a = MakeBody(shape, 1.0f, Vector3f::ZERO, 1);
        RigidBody* b = MakeBody(shape, 1.0f, Vector3f(0.3f, 0.0f, 0.0f), 1);
        world.AddBody(a);
        world.AddBody(b);
        auto* joint = new BallJoint(a, b, 0.05f, c.limit1, FLT_MAX, 0.0f, c.spring1, 0.0f, true);
        world.AddJoint(joint);
        // One whole step is run because the cache is filled during a step; the joint has nothing
        // cached by its constructor.
        world.Step(false);
        EXPECT_TRUE(joint->IsCached(0)) << c.name;
        EXPECT_EQ(joint->IsCached(1), c.cached1) << c.name;
        EXPECT_FALSE(joint->IsCached(2)) << c.name;
        EXPECT_TRUE(joint->IsCached(BallJoint::AnchorPair)) << c.name;
        EXPECT_EQ(joint->GetPrecomputedStep(), 1) << c.name;
    }
}

TEST(BallJoint, ASpringAddsFourTimesItsForcePerStepAndRestsCloseToItsTarget)
{
    const struct
    {
        // The pull has a dead zone of 0.005: 0.00499 squared is 0.0000249, below 0.000025, while
        // 0.00502 squared is 0.0000252, just above it. The large offsets run into the spring's
        // bound of 2 in each of the four passes, hence 4 * -2 = -8.
        float offset;
        float force; // on B along x, per call
    } cases[] = {
        {1.0f, -8.0f}, // saturated: four passes of 2
        {0.3f, -8.0f},
        {0.00499f, 0.0f}, // |s|^2 within 0.000025: no force
        {0.00502f, 0.0f}, // beyond it: a small pull (checked below)
    };
    for (const auto& c : cases)
    {
        JointedPair pair(Vector3f(c.offset, 0.0f, 0.0f), FLT_MAX, 0.0f);
        BallJoint* joint = new BallJoint(pair.a, pair.b, FLT_MAX, FLT_MAX, FLT_MAX, 2.0f, 0.0f, 0.0f, true);
        // The fixture's joint has no spring, so it is taken out and the new one, with a spring of
        // 2 on axis 0 only, takes its place between the same bodies.
        pair.world.RemoveJoint(pair.joint);
        pair.world.AddJoint(joint);
        joint->SetMaxDistance(BallJoint::AnchorPair, FLT_MAX);
        joint->ApplyForces(pair.world);
        // Only 0.00502 comes here, and its force entry in the table is not read. The excess is
        // 0.00002, divided by 0.01 gives 0.002, and four passes give about 0.008, so the range
        // down to -0.05 leaves room for rounding.
        if (c.offset > 0.005f && c.offset < 0.01f)
        {
            // Pulled back towards 0.005 by (0.00502 - 0.005) / dt, well below
            // the spring's bound: four times that force.
            EXPECT_LT(pair.b->force.x, 0.0f) << c.offset;
            EXPECT_GT(pair.b->force.x, -0.05f) << c.offset;
        }
        else
        {
            EXPECT_NEAR(pair.b->force.x, c.force, 1e-5f) << c.offset;
        }
        // Exactly opposite, not just nearly: what is added to B is taken from A.
        EXPECT_EQ(pair.a->force.x, -pair.b->force.x) << c.offset;
        EXPECT_EQ(pair.b->force.y, 0.0f) << c.offset;
        // The spring pulls along x at the tip of the x axis, so its lever arm from B's centre is
        // parallel to the force and gives no torque.
        EXPECT_EQ(pair.b->torque, Vector3f::ZERO) << c.offset;
    }
}

TEST(BallJoint, ASleepingBodyIsWokenOnlyByALimitCorrectionAboveOneTenth)
{
    const struct
    {
        // At 0.0105 the anchors need (0.0105 - 0.01) / 0.01 = 0.05, less than 0.1, so B sleeps on.
        // At 0.5 the need is 49, cut to 25, which wakes it.
        float distance;
        bool wakes;
    } cases[] = {{0.0105f, false}, {0.5f, true}};
    for (const auto& c : cases)
    {
        TestBoxShape shape(0.5f, 0.5f, 0.5f);
        PhysicsWorld world(Dt, 0.0f, 0.0f, 0.0f);
        RigidBody* a = MakeBody(shape, 1.0f, Vector3f::ZERO, 1);
        RigidBody* b = MakeBody(shape, 1.0f, Vector3f(c.distance, 0.0f, 0.0f), 1);
        b->sleeping = true;
        world.AddBody(a);
        world.AddBody(b);
        // With the axis pairs unlimited only the anchors can correct B. applyToA is false, so A's
        // momentum must stay zero in both cases.
        auto* joint = new BallJoint(a, b, FLT_MAX, FLT_MAX, FLT_MAX, 0.0f, 0.0f, 0.0f, false);
        world.AddJoint(joint);
        // One sleeping body does not make the joint inactive as long as the other is awake and not
        // fixed.
        EXPECT_TRUE(joint->IsInactive() == false);
        joint->Solve(world, 0, 3);
        EXPECT_EQ(b->sleeping, !c.wakes) << c.distance;
        // A correction too small to wake B is dropped altogether: B keeps zero momentum and does
        // not gather speed while asleep.
        EXPECT_EQ(b->momentum != Vector3f::ZERO, c.wakes) << c.distance;
        EXPECT_EQ(a->momentum, Vector3f::ZERO) << c.distance;
    }

    // Inactive: both bodies asleep or fixed.
    TestBoxShape shape(0.5f, 0.5f, 0.5f);
    // These bodies live on the stack and belong to no world. The flag before the last argument is
    // what differs: a is free and b is fixed, so putting a to sleep is enough to make the joint
    // inactive.
    RigidBody a(&shape, shape.unitInertia, 1.0f, Vector3f::ZERO, Matrix3f::IDENTITY, false, 1);
    RigidBody b(&shape, shape.unitInertia, 1.0f, Vector3f::ZERO, Matrix3f::IDENTITY, true, 1);
    BallJoint joint(&a, &b, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, true);
    EXPECT_TRUE(joint.IsActive());
    a.sleeping = true;
    EXPECT_TRUE(joint.IsInactive());
    EXPECT_FALSE(joint.IsActive());
}

namespace
{

// Locks B to A at a turned pose, with A moving and spinning.
void LockToAMovingA(JointedPair& pair)
{
    BallJoint& joint = *pair.joint;
    // The anchors sit on facing sides of the boxes and B's axes are turned, so placing B needs
    // both a shift and a rotation. With zero anchors and equal axes, a wrong order of products
    // could go unnoticed.
    joint.anchorA = Vector3f(0.5f, 0.0f, 0.0f);
    joint.anchorB = Vector3f(-0.5f, 0.0f, 0.0f);
    joint.axesB = Matrix3f(Vector3f(0.0f, 1.0f, 0.0f), 0.5f);
    joint.locked = true;
    pair.a->orientation = Matrix3f(Vector3f(0.0f, 0.0f, 1.0f), 0.3f);
    // The transpose and the world inertia inverse are stored beside the orientation, and writing
    // that field does not refresh them. They are derived again here, the inertia as R * I^-1 *
    // R^T, so that A is consistent when the joint reads it.
    pair.a->inverseOrientation = pair.a->orientation.Transpose();
    pair.a->worldInverseInertia =
        pair.a->orientation * pair.a->bodyInverseInertia * pair.a->inverseOrientation;
    pair.a->momentum = Vector3f(1.0f, 0.0f, 0.0f);
    pair.a->angularMomentum = Vector3f(0.0f, 0.0f, 0.2f);
}

// What placing a body writes: its state record, then the bytes of R, R^T,
// the world inertia inverse and the box.
std::string Placement(const RigidBody& body)
{
    std::string bytes = BodyState(body);
    const auto append = [&bytes](const void* data, std::size_t size)
    { bytes.append(static_cast<const char*>(data), size); };
    // Raw bytes are appended, so two placements are equal only if each float has the same bits,
    // the sign of a zero included.
    append(&body.orientation, sizeof body.orientation);
    append(&body.inverseOrientation, sizeof body.inverseOrientation);
    append(&body.worldInverseInertia, sizeof body.worldInverseInertia);
    append(body.box, sizeof body.box);
    return bytes;
}

// Component i of v.
float& Component(Vector3f& v, int i)
{
    // Returns a reference into v, so that writing to it changes the body or joint it came from.
    // Indices run from 0 to 2; any other would give z.
    return i == 0 ? v.x : (i == 1 ? v.y : v.z);
}

} // namespace

TEST(BallJoint, ALockedJointPlacesBOnAAndMovesItWithA)
{
    JointedPair pair(Vector3f(2.0f, 0.0f, 0.0f));
    BallJoint& joint = *pair.joint;
    LockToAMovingA(pair);

    // While locked, the joint adds no force to B; its motion is set directly by Solve instead.
    joint.ApplyForces(pair.world);
    EXPECT_EQ(pair.b->force, Vector3f::ZERO);
    joint.Solve(pair.world, 0, 3);
    // The two axis frames must coincide in the world: R_B * axesB = R_A * axesA, hence R_B = R_A *
    // axesA * axesB^T. The comparison is exact, so it also depends on the products being formed in
    // this order.
    EXPECT_EQ(pair.b->orientation, pair.a->orientation * joint.axesA * joint.axesB.Transpose());
    EXPECT_NEAR(PairSeparation(joint, BallJoint::AnchorPair).Length(), 0.0f, 1e-6f);
    const Vector3f spin = pair.a->worldInverseInertia * pair.a->angularMomentum;
    // A point carried along by A moves with v + w x r, where r runs from A's centre to B's.
    // Momentum can stand for velocity because both masses are 1.
    const Vector3f expected = pair.a->momentum + spin.Cross(pair.b->position - pair.a->position);
    EXPECT_NEAR((pair.b->momentum - expected).Length(), 0.0f, 1e-6f);
    // Spins are compared and not angular momenta, since the same spin gives different momenta when
    // the bodies' world inertias differ.
    EXPECT_NEAR((pair.b->worldInverseInertia * pair.b->angularMomentum - spin).Length(), 0.0f, 1e-5f);
}

// A locked joint places B again after anything it reads, or anything it
// wrote into B, has changed since it last did: B ends exactly as a joint
// that never placed it before puts it.
TEST(BallJoint, ALockedJointPlacesBAfreshWhateverChangedSinceItLastDid)
{
    const struct
    {
        const char* what;
        void (*change)(JointedPair&);
    } cases[] = {
        {"nothing", [](JointedPair&) {}},
        {"A turned",
         [](JointedPair& pair)
         {
             pair.a->orientation = Matrix3f(Vector3f(0.0f, 1.0f, 0.0f), 0.2f);
             pair.a->inverseOrientation = pair.a->orientation.Transpose();
         }},
        {"A moved", [](JointedPair& pair) { pair.a->position = Vector3f(0.0f, 0.25f, 0.0f); }},
        {"A's momenta",
         [](JointedPair& pair)
         {
             pair.a->momentum = Vector3f(0.0f, 2.0f, 0.0f);
             pair.a->angularMomentum = Vector3f(0.1f, 0.0f, 0.0f);
         }},
        {"A's inertia", [](JointedPair& pair) { pair.a->worldInverseInertia = Matrix3f::IDENTITY; }},
        {"B moved by another", [](JointedPair& pair) { pair.b->position = Vector3f(3.0f, 0.0f, 0.0f); }},
        {"B turned by another",
         [](JointedPair& pair)
         {
             pair.b->orientation = Matrix3f::IDENTITY;
             pair.b->inverseOrientation = Matrix3f::IDENTITY;
         }},
        {"B's inertia inverse overwritten",
         [](JointedPair& pair) { pair.b->worldInverseInertia = Matrix3f::IDENTITY; }},
        {"B's box widened", [](JointedPair& pair) { pair.b->box[0] -= 1.0f; }},
        {"B's inertia", [](JointedPair& pair)
         { pair.b->SetInertia(Matrix3f(2.0f, 0.0f, 0.0f, 0.0f, 3.0f, 0.0f, 0.0f, 0.0f, 4.0f)); }},
        {"B's mass", [](JointedPair& pair) { pair.b->mass = 3.0f; }},
        {"anchor on A", [](JointedPair& pair) { pair.joint->anchorA = Vector3f(0.0f, 0.5f, 0.0f); }},
        {"anchor on B", [](JointedPair& pair) { pair.joint->anchorB = Vector3f(0.0f, 0.0f, -0.5f); }},
        {"axes of A",
         [](JointedPair& pair) { pair.joint->axesA = Matrix3f(Vector3f(1.0f, 0.0f, 0.0f), 0.4f); }},
        {"axes of B", [](JointedPair& pair) { pair.joint->axesB = Matrix3f::IDENTITY; }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        JointedPair placed(Vector3f(2.0f, 0.0f, 0.0f));
        LockToAMovingA(placed);
        // The first call places B and leaves the joint with a record of what it read and wrote.
        // The change follows, and the second call has to notice it.
        placed.joint->LockRigidly();
        c.change(placed);
        placed.joint->LockRigidly();

        JointedPair fresh(Vector3f(2.0f, 0.0f, 0.0f));
        LockToAMovingA(fresh);
        // The same change is made to a second pair whose joint has not placed anything yet, so its
        // single call does the full work and gives the reference.
        c.change(fresh);
        fresh.joint->LockRigidly();

        const RigidBody& got = *placed.b;
        const RigidBody& want = *fresh.b;
        EXPECT_EQ(BodyState(got), BodyState(want));
        // The matrices and the box are compared separately from the 72-byte record, and bitwise,
        // so that even a stale last bit from the earlier placement shows.
        EXPECT_EQ(std::memcmp(&got.orientation, &want.orientation, sizeof want.orientation), 0);
        EXPECT_EQ(std::memcmp(&got.inverseOrientation, &want.inverseOrientation, sizeof want.orientation), 0);
        EXPECT_EQ(std::memcmp(&got.worldInverseInertia, &want.worldInverseInertia, sizeof want.orientation),
                  0);
        EXPECT_EQ(std::memcmp(got.box, want.box, sizeof want.box), 0);
    }
}

// A locked joint places B again when any one float of what its pose part
// reads or wrote into B has changed, wherever the float lies in its value.
TEST(BallJoint, ALockedJointPlacesBAfreshWhicheverOneFloatOfItsRecordChanged)
{
    const struct
    {
        const char* what;
        int count;
        // Returns a reference to float i of the field, so one loop can read, change and restore
        // any of them in place. count must not exceed the number of floats the field has.
        float& (*at)(JointedPair&, int);
    } fields[] = {
        {"A's orientation", 9, [](JointedPair& p, int i) -> float& { return p.a->orientation.entry[i]; }},
        {"A's position", 3, [](JointedPair& p, int i) -> float& { return Component(p.a->position, i); }},
        {"anchor on A", 3, [](JointedPair& p, int i) -> float& { return Component(p.joint->anchorA, i); }},
        {"anchor on B", 3, [](JointedPair& p, int i) -> float& { return Component(p.joint->anchorB, i); }},
        {"axes of A", 9, [](JointedPair& p, int i) -> float& { return p.joint->axesA.entry[i]; }},
        {"axes of B", 9, [](JointedPair& p, int i) -> float& { return p.joint->axesB.entry[i]; }},
        {"B's body inertia inverse", 9,
         [](JointedPair& p, int i) -> float& { return p.b->bodyInverseInertia.entry[i]; }},
        {"B's body inertia", 9, [](JointedPair& p, int i) -> float& { return p.b->bodyInertia.entry[i]; }},
        {"B's orientation", 9, [](JointedPair& p, int i) -> float& { return p.b->orientation.entry[i]; }},
        {"B's inverse orientation", 9,
         [](JointedPair& p, int i) -> float& { return p.b->inverseOrientation.entry[i]; }},
        {"B's position", 3, [](JointedPair& p, int i) -> float& { return Component(p.b->position, i); }},
        {"B's world inertia inverse", 9,
         [](JointedPair& p, int i) -> float& { return p.b->worldInverseInertia.entry[i]; }},
        {"B's box", 6, [](JointedPair& p, int i) -> float& { return p.b->box[i]; }},
    };
    for (const auto& field : fields)
    {
        JointedPair pair(Vector3f(2.0f, 0.0f, 0.0f));
        LockToAMovingA(pair);
        for (int i = 0; i < field.count; ++i)
        {
            SCOPED_TRACE(testing::Message() << field.what << ", float " << i);
            float& value = field.at(pair, i);
            // Saved before the first placement, because for the fields of B that LockRigidly
            // writes, the call itself replaces the value.
            const float kept = value;
            pair.joint->LockRigidly();
            // 0.125 is a power of two and large beside these values, so adding it does change the
            // float and cannot vanish in rounding.
            value += 0.125f;
            pair.joint->LockRigidly();
            // Taken now because the fresh joint below works on the same two bodies and writes over
            // B.
            const std::string got = Placement(*pair.b);

            // A joint that never placed B before.
            BallJoint fresh(pair.a, pair.b, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, true);
            // This constructor takes no anchors or axes, so they are copied, with the changed
            // float among them if it belongs to the joint. locked is not set, as LockRigidly is
            // called directly.
            fresh.anchorA = pair.joint->anchorA;
            fresh.anchorB = pair.joint->anchorB;
            fresh.axesA = pair.joint->axesA;
            fresh.axesB = pair.joint->axesB;
            fresh.LockRigidly();
            EXPECT_EQ(got, Placement(*pair.b));
            // Puts the float back so that the next round differs from the starting setup in one
            // float only; otherwise the changes would add up.
            value = kept;
        }
    }
}
