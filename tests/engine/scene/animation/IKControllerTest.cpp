/*
 * Builds a three-joint arm in a scene graph and checks how an inverse kinematics chain turns and
 * shifts its joints until the hand nears a target. Small builder classes fill the inherited fields
 * of goal, joint and chain, and the fixture wires them to the nodes. A test opens axes on the
 * joints, calls Aim to place the target and refresh the world transforms, then runs the chain or
 * steps single joints and reads back local transforms and the remaining error. Aim has to follow
 * changes to local transforms, because the error is measured between world positions.
 */
#include "engine/scene/AnimationTestSupport.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/foundation/math/Maths.h"
#include "engine/scene/animation/IKController.h"
#include "engine/scene/animation/IKGoal.h"
#include "engine/scene/animation/IKJoint.h"
#include "engine/scene/graph/Node.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstring>

using namespace Fm3;
using namespace AnimationTesting;
using SceneTesting::LoadRoots;
using SceneTesting::SaveRoots;

namespace
{

class GoalBuilder : public IKGoal
{
public:
    GoalBuilder(Spatial* goalTarget, Spatial* goalEffector, float goalWeight)
    {
        target = goalTarget;
        effector = goalEffector;
        weight = goalWeight;
    }
};

class JointBuilder : public IKJoint
{
public:
    explicit JointBuilder(Spatial* moved) { object = moved; }
    // Opens one axis, 0 to 2 for x, y and z, with limits in radians. Axes that no call opens stay
    // closed, which the tests rely on to decide what may move.
    JointBuilder& Rotation(int i, float lo = -Math::PI, float hi = Math::PI)
    {
        allowRotation[i] = true;
        minRotation[i] = lo;
        maxRotation[i] = hi;
        return *this;
    }
    JointBuilder& Translation(int i, float lo = -FLT_MAX, float hi = FLT_MAX)
    {
        allowTranslation[i] = true;
        minTranslation[i] = lo;
        maxTranslation[i] = hi;
        return *this;
    }
    JointBuilder& Serves(IKGoal* goal)
    {
        goals.Append(Pointer<IKGoal>(goal));
        // The count is a field of its own beside the array, so it has to be taken again after each
        // append or the new goal would not be counted.
        goalCount = goals.GetQuantity();
        return *this;
    }
};

class ChainBuilder : public IKController
{
public:
    // The order of these calls is the order in which an iteration visits the joints, unless
    // Reverse is called.
    ChainBuilder& Joint(IKJoint* joint)
    {
        joints.Append(Pointer<IKJoint>(joint));
        jointCount = joints.GetQuantity();
        return *this;
    }
    ChainBuilder& Goal(IKGoal* goal)
    {
        goals.Append(Pointer<IKGoal>(goal));
        goalCount = goals.GetQuantity();
        return *this;
    }
    ChainBuilder& Iterations(int n)
    {
        iterations = n;
        return *this;
    }
    ChainBuilder& Reverse()
    {
        reverseOrder = true;
        return *this;
    }
};

// An arm in the xy plane: "shoulder" at the origin, "elbow" 1 along x from
// it, "hand" 1 further; the hand is the effector of one goal whose target
// is a node of the root. Every joint serves the goal.
class IKControllerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The stream test loads goals, joints and chains back, which needs their factories
        // registered. One test calls SetUp a second time, so these calls have to bear repetition.
        InstallAnimationFactories();
        IKGoal::InitializeFactory();
        IKJoint::InitializeFactory();
        IKController::InitializeFactory();

        root = new Node;
        root->SetName("root");
        shoulder = new Node;
        shoulder->SetName("shoulder");
        elbow = new Node;
        elbow->SetName("elbow");
        elbow->local.SetTranslate(Vector3f(1, 0, 0));
        // A straight arm pointing at a target within its reach is stuck.
        elbow->local.SetRotate(MatrixOf(RotationZ(0.3f)));
        hand = new Node;
        hand->SetName("hand");
        hand->local.SetTranslate(Vector3f(1, 0, 0));
        target = new Node;
        target->SetName("target");
        root->AttachChild(shoulder);
        shoulder->AttachChild(elbow);
        elbow->AttachChild(hand);
        root->AttachChild(target);

        goal = new GoalBuilder(target, hand, 1.0f);
        shoulderJoint = new JointBuilder(shoulder);
        elbowJoint = new JointBuilder(elbow);
        handJoint = new JointBuilder(hand);
        // No test opens an axis of the hand joint. It takes part so that its world transform is
        // refreshed after the joints before it move.
        for (JointBuilder* j : {shoulderJoint.Get(), elbowJoint.Get(), handJoint.Get()})
            j->Serves(goal);
        chain = new ChainBuilder;
        chain->Joint(shoulderJoint).Joint(elbowJoint).Joint(handJoint).Goal(goal);
    }

    // Places the target and recomputes the world transforms of the whole tree. Time 0.0 equals the
    // last application time a new controller starts with, so this call is not meant to run a chain
    // attached to the root.
    void Aim(const Vector3f& at)
    {
        target->local.SetTranslate(at);
        root->UpdateTransformsAndBounds(0.0, true);
    }
    // Squared distance, so a bound of 1e-4 means the hand is within 0.01 of the target. It reads
    // world positions and is stale until those are refreshed after a local change.
    float Error() const { return (goal->GetTargetPosition() - goal->GetEffectorPosition()).SquaredLength(); }

    // These references keep the nodes alive. A joint does not add one for the object it moves, as
    // the stream test checks.
    Pointer<Node> root, shoulder, elbow, hand, target;
    Pointer<GoalBuilder> goal;
    Pointer<JointBuilder> shoulderJoint, elbowJoint, handJoint;
    Pointer<ChainBuilder> chain;
};

// Stricter than comparing with a tolerance: even 0.0 and -0.0 count as different, so a matrix that
// was taken apart and rebuilt with rounding is noticed.
bool SameBytes(const Matrix3f& a, const Matrix3f& b)
{
    return std::memcmp(&a, &b, sizeof(a)) == 0;
}

TEST_F(IKControllerTest, ReachesAReachableTarget)
{
    shoulderJoint->Rotation(2);
    elbowJoint->Rotation(2);
    chain->Iterations(20);
    // The target is sqrt(0.25 + 2.25), about 1.58, from the shoulder and so within the arm's reach
    // of 2.
    Aim(Vector3f(0.5f, 1.5f, 0));
    ASSERT_TRUE(chain->Update(1.0));
    EXPECT_LT(Error(), 1e-4f);
    EXPECT_FALSE(chain->Update(1.0));
}

TEST_F(IKControllerTest, ZeroWeightGoalsNeverMoveAJoint)
{
    Pointer<GoalBuilder> idle(new GoalBuilder(target, hand, 0.0f));
    Pointer<JointBuilder> joint(new JointBuilder(shoulder));
    // With all six axes open, the zero weight is the only thing left to hold this joint still.
    joint->Rotation(0).Rotation(1).Rotation(2).Translation(0).Translation(1).Translation(2).Serves(idle);
    Pointer<ChainBuilder> c(new ChainBuilder);
    c->Joint(joint).Joint(handJoint).Goal(idle).Iterations(5);
    Aim(Vector3f(0.3f, 1.0f, 0.4f));
    const Transformation before = shoulder->local;
    // Update returns true although nothing moves: the result tells that a new time was accepted,
    // not that a joint changed.
    ASSERT_TRUE(c->Update(1.0));
    EXPECT_TRUE(SameBytes(shoulder->local.GetRotate(), before.GetRotate()));
    EXPECT_TRUE(shoulder->local.GetTranslate() == before.GetTranslate());
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_FALSE(joint->UpdateLocalT(i));
        EXPECT_FALSE(joint->UpdateLocalR(i));
    }
}

TEST_F(IKControllerTest, SummedErrorNeverGrowsWithinAnUpdate)
{
    shoulderJoint->Rotation(0, -0.5f, 0.5f).Rotation(1).Rotation(2, -1.0f, 1.0f).Translation(1, -0.2f, 0.3f);
    elbowJoint->Rotation(1, -0.3f, 2.0f).Rotation(2, 0.0f, 2.5f);
    // The aims mix points within reach with ones beyond it, such as (0, 0, 3). The pose is not
    // reset between them, so each aim starts from where the last one left the arm.
    const Vector3f aims[] = {{0.5f, 1.5f, 0}, {-2, 0.1f, 0.3f}, {0, 0, 3}, {1, -1, -1}, {0.2f, 0.2f, 0.2f}};
    IKJoint* joints[] = {shoulderJoint, elbowJoint, handJoint};
    for (const Vector3f& aim : aims)
    {
        Aim(aim);
        for (IKJoint* j : joints)
            j->UpdateWorldSRT();
        // The controller's visiting order, step by step.
        for (int iteration = 0; iteration < 4; ++iteration)
        {
            for (int r = 0; r < 3; ++r)
            {
                // Steps 0 to 2 try the translation axes and 3 to 5 the rotation axes; step 4, for
                // example, is the rotation about axis 1.
                for (int step = 0; step < 6; ++step)
                {
                    const int axis = step % 3;
                    const float before = Error();
                    const Transformation local = joints[r]->GetObject()->local;
                    const bool kept =
                        step < 3 ? joints[r]->IsTranslationAllowed(axis) && joints[r]->UpdateLocalT(axis)
                                 : joints[r]->IsRotationAllowed(axis) && joints[r]->UpdateLocalR(axis);
                    // Covers a closed axis as well as a step the joint turned down. Both must
                    // leave the local transform exactly as it was, with no rounding left behind.
                    if (!kept)
                    {
                        EXPECT_TRUE(SameBytes(joints[r]->GetObject()->local.GetRotate(), local.GetRotate()));
                        EXPECT_TRUE(joints[r]->GetObject()->local.GetTranslate() == local.GetTranslate());
                        continue;
                    }
                    // A kept step changes only the local transform. This joint and those after it
                    // need new world transforms, or Error would still measure the old hand
                    // position.
                    for (int k = r; k < 3; ++k)
                        joints[k]->UpdateWorldRT();
                    // The slack absorbs float rounding: an error of 4 may come out as at most
                    // 4.000041.
                    EXPECT_LE(Error(), before * (1.0f + 1e-5f) + 1e-6f)
                        << "aim " << aim.x << "," << aim.y << "," << aim.z << " joint " << r << " step "
                        << step;
                }
            }
        }
    }

    // And over whole updates.
    Aim(Vector3f(-1, 1.2f, 0.5f));
    chain->Iterations(1);
    float last = Error();
    for (int n = 1; n <= 10; ++n)
    {
        // The loop counter serves as the application time, since a repeated time would make Update
        // return false without running.
        ASSERT_TRUE(chain->Update(n));
        EXPECT_LE(Error(), last * (1.0f + 1e-5f) + 1e-6f) << n;
        last = Error();
    }
}

TEST_F(IKControllerTest, LimitsClampTheStepToExactlyTheLimit)
{
    // The hand starts at x = 1 + cos 0.3, about 1.96, and the target is at x = 0. The full shift
    // of -1.96 is cut to -1, and the turn the shoulder then still needs is far above 0.3.
    shoulderJoint->Rotation(2, -0.3f, 0.3f).Translation(0, -1.0f, 0.5f);
    chain->Iterations(3);
    Aim(Vector3f(0, 3, 0)); // a quarter turn and more reach than the arm has
    ASSERT_TRUE(chain->Update(1.0));
    float z = 0, y = 0, x = 0;
    shoulder->local.GetRotate().ToEulerAnglesZYX(z, y, x);
    EXPECT_NEAR(z, 0.3f, 1e-6f);
    Matrix3f atLimit;
    // Building the expected matrix from the limit itself allows a bitwise comparison, which an
    // angle merely close to 0.3 would fail.
    atLimit.FromEulerAnglesZYX(0.3f, 0.0f, 0.0f);
    EXPECT_TRUE(SameBytes(shoulder->local.GetRotate(), atLimit)) << "the Euler angle is the limit itself";
    EXPECT_EQ(shoulder->local.GetTranslate().x, -1.0f) << "the hand is right of the target: the lower limit";
}

// Iterations is not called here, so the chain keeps its default count. The shoulder may turn and
// the hand is off the target, yet only world transforms may change.
TEST_F(IKControllerTest, NoIterationsOnlyRecomputeTheWorld)
{
    shoulderJoint->Rotation(2);
    shoulder->local.SetTranslate(Vector3f(0, 2, 0));
    Aim(Vector3f(0, 2, 0));
    elbow->world.SetTranslate(Vector3f(50, 50, 50)); // stale
    const Transformation before = elbow->local;
    ASSERT_TRUE(chain->Update(1.0));
    EXPECT_TRUE(elbow->local.GetTranslate() == before.GetTranslate());
    // The shoulder's (0, 2, 0) plus the elbow's local (1, 0, 0) replaces the stale value.
    EXPECT_TRUE(elbow->world.GetTranslate() == Vector3f(1, 2, 0));
    // The local transform is not the identity because of the translation set above; the next check
    // shows that no rotation was added.
    EXPECT_TRUE(shoulder->local.IsIdentity() == false);
    EXPECT_TRUE(SameBytes(shoulder->local.GetRotate(), Matrix3f::IDENTITY));
}

TEST_F(IKControllerTest, ReverseOrderMovesTheLastJointFirst)
{
    // From a straight arm the elbow alone can put the hand on (1, 1, 0).
    for (bool reverse : {false, true})
    {
        // Each pass needs a fresh arm, joints and chain, because the opened axes, the reverse flag
        // and the solved pose would otherwise carry over.
        SetUp();
        elbow->local.SetRotate(Matrix3f::IDENTITY);
        shoulderJoint->Rotation(2);
        elbowJoint->Rotation(2);
        chain->Iterations(1);
        if (reverse)
            chain->Reverse();
        Aim(Vector3f(1, 1, 0));
        ASSERT_TRUE(chain->Update(1.0));
        float z = 0, y = 0, x = 0;
        shoulder->local.GetRotate().ToEulerAnglesZYX(z, y, x);
        if (reverse)
        {
            // The elbow sits at (1, 0, 0), so a quarter turn takes the hand from (2, 0, 0) to (1,
            // 1, 0) and the error is gone before the shoulder's turn comes.
            EXPECT_NEAR(z, 0.0f, 1e-5f) << "the elbow reached it; the shoulder had nothing left to do";
            EXPECT_LT(Error(), 1e-10f);
        }
        else
        {
            // Seen from the origin the target lies at 45 degrees, so the shoulder turns the
            // straight arm by pi / 4 before the elbow is visited.
            EXPECT_NEAR(z, 0.25f * Math::PI, 1e-5f) << "the shoulder turned the arm at the target first";
        }
        // Every accepted step refreshed the joints after it: the hand's world
        // is where the chain puts it.
        const Vector3f expected = elbow->world.ApplyForward(hand->local.GetTranslate());
        EXPECT_NEAR(hand->world.GetTranslate().x, expected.x, 1e-6f);
        EXPECT_NEAR(hand->world.GetTranslate().y, expected.y, 1e-6f);
    }
}

TEST_F(IKControllerTest, StreamLinksJointsGoalsAndObjectsWithoutHoldingTheObjects)
{
    shoulderJoint->Rotation(2, -1.0f, 2.0f);
    elbowJoint->Rotation(2).Translation(1, -0.5f, 0.25f);
    chain->Iterations(20);
    root->AttachController(chain);
    Aim(Vector3f(0.5f, 1.5f, 0));

    auto roots = LoadRoots(SaveRoots({root}));
    ASSERT_EQ(roots.size(), 1u);
    auto* loadedRoot = static_cast<Node*>(roots[0].Get());
    auto* c = static_cast<IKController*>(loadedRoot->GetController(0));
    ASSERT_TRUE(c && c->IsKindOf(IKController::ClassType()));
    EXPECT_EQ(c->GetIterations(), 20);
    EXPECT_FALSE(c->IsReverseOrder());
    ASSERT_EQ(c->GetJointCount(), 3);
    ASSERT_EQ(c->GetGoalCount(), 1);
    IKJoint* elbowLoaded = c->GetJoint(1);
    ASSERT_TRUE(elbowLoaded && elbowLoaded->GetObject());
    EXPECT_STREQ(elbowLoaded->GetObject()->GetName().GetText(), "elbow");
    EXPECT_TRUE(elbowLoaded->IsTranslationAllowed(1));
    EXPECT_FALSE(elbowLoaded->IsTranslationAllowed(0));
    // Joint and chain must point to the same loaded goal, not to two copies of it.
    EXPECT_EQ(elbowLoaded->GetGoal(0), c->GetGoal(0));
    EXPECT_EQ(c->FindObjectNamed("elbow"), elbowLoaded->GetObject())
        << "a name search goes through the joints";
    EXPECT_EQ(elbowLoaded->GetObject()->GetReferences(), 1) << "only its parent holds it";

    Spatial* loadedTarget = c->GetGoal(0)->GetTarget();
    ASSERT_TRUE(loadedTarget);
    // Time 1.0 differs from the loaded chain's last time, so the chain runs here. The target is
    // the one Aim placed before saving.
    loadedRoot->UpdateTransformsAndBounds(1.0, true); // the chain runs inside the world update
    const Vector3f reached = c->GetGoal(0)->GetEffectorPosition();
    EXPECT_NEAR(reached.x, 0.5f, 1e-2f);
    EXPECT_NEAR(reached.y, 1.5f, 1e-2f);
}

// The shoulder owns the chain, and the chain's first joint moves the shoulder, so a search that
// followed these links without a stop would never return.
TEST_F(IKControllerTest, NameSearchesEndWhenAJointLeadsBackToTheController)
{
    // Driven from the first joint's own object, as chains usually are.
    shoulder->AttachController(chain);
    EXPECT_EQ(shoulder->FindObjectNamed("nowhere"), nullptr);
    EXPECT_EQ(shoulder->FindObjectNamed("hand"), hand.Get());
    // The target hangs under the root, outside the shoulder's subtree, so the chain gets to it
    // through its goal.
    EXPECT_EQ(chain->FindObjectNamed("target"), target.Get());
    Array<Object*> found;
    shoulder->CollectObjectsNamed("elbow", found);
    // The elbow can be reached both as a child and through its joint, so more than one hit is
    // accepted as long as each is the same node.
    ASSERT_GE(found.GetQuantity(), 1);
    for (int i = 0; i < found.GetQuantity(); ++i)
        EXPECT_EQ(found[i], elbow.Get());
    shoulder->DetachController(chain);
}

} // namespace
