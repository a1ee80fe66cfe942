/*
 * Checks the joint that ties a ragdoll's pelvis to a separate main body, and the two ball joints
 * it brings along for the skis. Poses flow from the skeleton's bones through TakeSkeletonPose into
 * the anchors; from there the pelvis body is either held within set distances during a step or put
 * straight onto its target by Snap. The fixture's world has no gravity, so a body at rest stays at
 * rest unless a joint pushes it. Several expected values rely on the main body starting at the
 * origin and unturned, where its own frame and the world's are the same.
 */
#include "game/physics/attachment/BindingJoint.h"
#include "game/physics/RagdollTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>

using namespace Fm3;
using namespace PhysicsTesting;
using namespace RagdollTesting;

namespace
{

void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Compares the nine entries one by one, so that a failure names the entry that is off.
void ExpectNear(const Matrix3f& a, const Matrix3f& b, float tolerance, const std::string& what)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.GetEntries()[i], b.GetEntries()[i], tolerance) << what << " entry " << i;
}

// The rig's ragdoll and main body in a world without gravity, bound
// together as the rig binds them.
class BindingJointTest : public ::testing::Test
{
protected:
    // The ragdoll comes first because the binding is built from its parts. The ragdoll, the main
    // body and the binding are handed to the world, and the fixture deletes none of them.
    void SetUp() override
    {
        ragdoll = BuildSkierRagdoll(world, skeleton, shapes);
        world.AddJoint(ragdoll);
        // Mass 40 and inertia 80 about every axis; the snap test divides its momenta by these.
        main = new RigidBody(&mainShape, Matrix3f::IDENTITY * 80.0f, 40.0f, Vector3f::ZERO,
                             Matrix3f::IDENTITY, false, 1);
        main->neverSleep = true;
        world.AddBody(main);
        binding =
            new BindingJoint(main, Pelvis(), world, ragdoll->GetPart(RightSki), ragdoll->GetPart(LeftSki));
        world.AddJoint(binding);
    }

    RagdollPart* Pelvis() const { return ragdoll->GetPart(RagdollTesting::Pelvis); }

    // Where the binding's anchor on the pelvis body lies with the pelvis
    // body in its creation pose.
    Vector3f PelvisAnchorAtCreation() const
    {
        return Pelvis()->bodyPosition + Pelvis()->bodyFrame * binding->anchorB;
    }

    // Sets a bone's pose through its mixer controller, so that the scene
    // update keeps it, and updates the skeleton.
    void PoseBone(const char* name, const Vector3f& translation, const Matrix3f& rotation)
    {
        // The cast below is unchecked: the named bone must have a MixerController as its first
        // controller.
        Spatial* bone = skeleton[name];
        auto* controller = static_cast<MixerController*>(bone->GetController(0));
        controller->SetTranslation(translation);
        controller->SetRotation(rotation);
        skeleton.Pose(++time, false);
    }

    SkierSkeleton skeleton;
    RigShapes shapes;
    // Declared before the world and so destroyed after it, since the main body keeps the address
    // of this shape.
    TestBoxShape mainShape{0.4f, 0.1f, 1.2f};
    PhysicsWorld world{Dt, 0.0f, 0.0f, 0.0f};
    Ragdoll* ragdoll = nullptr;
    RigidBody* main = nullptr;
    BindingJoint* binding = nullptr;
    double time = 0.0;
};

TEST_F(BindingJointTest, SkiJointsHoldTheSkisLooselyAndNothingPushesTheMainBody)
{
    // The three arrays run in step: index 0 is the right ski, index 1 the left.
    const char* bones[] = {"frs_r", "frs_l"};
    const BallJoint* joints[] = {binding->GetFirstSkiJoint(), binding->GetSecondSkiJoint()};
    const int skis[] = {RightSki, LeftSki};
    for (int i = 0; i < 2; ++i)
    {
        const BallJoint& joint = *joints[i];
        EXPECT_EQ(joint.GetMaxDistance(0), 0.05f) << i;
        // No finite distance exceeds FLT_MAX, so this pair is left unlimited while the others have
        // a few hundredths of play at most.
        EXPECT_EQ(joint.GetMaxDistance(1), FLT_MAX) << i;
        EXPECT_EQ(joint.GetMaxDistance(2), 0.01f) << i;
        EXPECT_EQ(joint.GetMaxDistance(3), 0.01f) << i;
        // The main body is the A side, so with this off the skis are pulled towards it and it
        // feels nothing back.
        EXPECT_FALSE(joint.applyToA) << i;
        for (int k = 0; k < 3; ++k)
            EXPECT_EQ(joint.GetSpring(k), 0.0f) << i;
        EXPECT_TRUE(joint.active) << i;
        EXPECT_EQ(joint.bodyA, main) << i;
        EXPECT_EQ(joint.bodyB, ragdoll->GetPart(skis[i])->body) << i;
        // An exact comparison works because the main body is at the origin and unturned: the
        // bone's world position is already the anchor in the body's frame.
        EXPECT_TRUE(joint.anchorA == skeleton[bones[i]]->world.GetTranslate()) << i;
        EXPECT_TRUE(joint.anchorB == Vector3f::ZERO) << i;
        EXPECT_TRUE(joint.axesA == Matrix3f::IDENTITY && joint.axesB == Matrix3f::IDENTITY) << i;
    }
    EXPECT_EQ(binding->bodyA, main);
    EXPECT_EQ(binding->bodyB, Pelvis()->body);
    EXPECT_FALSE(binding->applyToA);
    EXPECT_FALSE(binding->locked);
    EXPECT_FALSE(binding->hold);
    // Without a limit on any of its four pairs, the binding leaves the pelvis free until a test
    // sets distances.
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(binding->GetMaxDistance(k), FLT_MAX) << k;
}

TEST_F(BindingJointTest, TheBindingIsExactlySatisfiedInTheCreationPose)
{
    // The pelvis hangs 0.1 above the skeleton's origin.
    ExpectNear(PelvisAnchorAtCreation(), Vector3f(0.0f, 0.1f, 0.0f), 1e-6f, "anchor");

    // A second binding from a main body placed and turned elsewhere to a
    // part whose body frame runs along its segment (the right thigh).
    RigidBody* other = new RigidBody(&mainShape, Matrix3f::IDENTITY * 80.0f, 40.0f,
                                     Vector3f(0.3f, -0.2f, 0.5f), Matrix3f(Vector3f::UNIT_Y, 0.4f), false, 1);
    world.AddBody(other);
    RagdollPart* thigh = ragdoll->GetPart(RightThigh);
    // With an identity frame the second binding would repeat what the pelvis already shows, so the
    // test stops here if the part is unsuitable.
    ASSERT_FALSE(thigh->bodyFrame == Matrix3f::IDENTITY);
    auto* second =
        new BindingJoint(other, thigh, world, ragdoll->GetPart(RightSki), ragdoll->GetPart(LeftSki));
    world.AddJoint(second);

    // Held to a hundredth on every pair, neither binding gives an impulse
    // on a first step from rest: their pairs do not separate at all.
    for (BindingJoint* joint : {binding, second})
    {
        for (int k = 0; k < 4; ++k)
            joint->SetMaxDistance(k, 0.01f);
        // The ski joints are taken out so that they cannot pass impulses through the ragdoll into
        // the bodies compared below.
        joint->ReleaseSkis();
    }
    world.Step(false);
    for (BindingJoint* joint : {binding, second})
    {
        const RigidBody& body = *joint->bodyB;
        const std::string what = joint == binding ? "pelvis" : "thigh";
        // Exact zero, not merely near it: a pair within its distance gets no impulse at all, so
        // nothing is left to round.
        EXPECT_TRUE(body.momentum == Vector3f::ZERO) << what;
        EXPECT_TRUE(body.angularMomentum == Vector3f::ZERO) << what;
        EXPECT_TRUE(joint->bodyA->momentum == Vector3f::ZERO) << what;
        for (int k = 0; k < 4; ++k)
        {
            // The separation is read only after the pair is known to be cached, hence the assert.
            ASSERT_TRUE(joint->IsCached(k)) << what << " " << k;
            EXPECT_LT(joint->GetSeparation(k).Length(), 1e-6f) << what << " " << k;
        }
    }

    // Snapped, each body stays where it was made.
    for (BindingJoint* joint : {binding, second})
    {
        const RagdollPart& part = joint == binding ? *Pelvis() : *thigh;
        // Neither main body has moved since its binding was made, so the target of the snap is
        // still the creation pose.
        joint->Snap();
        ExpectNear(part.body->position, part.bodyPosition, 1e-6f, "snapped position");
        ExpectNear(part.body->orientation, part.bodyFrame, 1e-6f, "snapped orientation");
    }
}

TEST_F(BindingJointTest, WithHoldTheBindingHeightFollowsTheLowerSki)
{
    // One ski bone raised, the other tilted forward by 0.5 rad, whose sole
    // lies |0.04 sin 0.5| below it.
    struct Case
    {
        const char* raised;
        const char* tilted;
    };
    // The roles are swapped between the cases because the two skis do not count alike: the pelvis
    // height goes by the lower one, the ski anchors by the right one.
    for (const Case& c : {Case{"frs_r", "frs_l"}, Case{"frs_l", "frs_r"}})
    {
        const std::string what = std::string("raised ") + c.raised;
        PoseBone(c.raised, SkierSkeleton::RestLocal(c.raised) + Vector3f(0.0f, 0.2f, 0.0f),
                 Matrix3f::IDENTITY);
        const Matrix3f tilt(Vector3f::UNIT_X, 0.5f);
        PoseBone(c.tilted, SkierSkeleton::RestLocal(c.tilted), tilt);
        // 0.04 * sin 0.5 is about 0.0192, so the expected height is 0.1 - 0.0192 = 0.0808. Taking
        // the absolute value makes the direction of the tilt irrelevant.
        const float tiltedSole = 0.1f - std::fabs(0.04f * tilt(1, 2));

        // Without hold the height stays at 0.1 whatever the skis do; the same pose is then taken
        // again with hold on, so that the flag alone makes the difference.
        binding->hold = false;
        binding->TakeSkeletonPose();
        ExpectNear(PelvisAnchorAtCreation(), Vector3f(0.0f, 0.1f, 0.0f), 1e-6f, what + " free");
        binding->hold = true;
        binding->TakeSkeletonPose();
        ExpectNear(PelvisAnchorAtCreation(), Vector3f(0.0f, tiltedSole, 0.0f), 1e-6f, what + " held");

        // Both ski anchors lie at the first (right) ski's sole height, the
        // second's not at its own.
        const float firstHeight = std::fabs(0.04f * skeleton["frs_r"]->world.GetRotate()(1, 2)) - 0.01f;
        // With the right ski raised but level this is 0 - 0.01 = -0.01; with it tilted, 0.0192 -
        // 0.01 = 0.0092. The raise of 0.2 does not enter.
        EXPECT_EQ(binding->GetFirstSkiJoint()->anchorA.y, firstHeight) << what;
        EXPECT_EQ(binding->GetSecondSkiJoint()->anchorA.y, firstHeight) << what;
        EXPECT_EQ(binding->GetSecondSkiJoint()->anchorA.x, skeleton["frs_l"]->world.GetTranslate().x) << what;
        const BallJoint* tiltedJoint =
            std::string(c.tilted) == "frs_l" ? binding->GetSecondSkiJoint() : binding->GetFirstSkiJoint();
        ExpectNear(tiltedJoint->axesA, tilt, 1e-6f, what + " ski axes");

        // Both bones go back to rest, so that neither case builds on the other.
        PoseBone(c.raised, SkierSkeleton::RestLocal(c.raised), Matrix3f::IDENTITY);
        PoseBone(c.tilted, SkierSkeleton::RestLocal(c.tilted), Matrix3f::IDENTITY);
    }
}

TEST_F(BindingJointTest, ReleaseSkisTakesOnlyActiveSkiJointsOut)
{
    // Counted while both ski joints are still active. Disabling one by hand and releasing the
    // other gives two fewer, and releasing again must not lower the count further.
    const int active = world.GetActiveJoints().GetQuantity();
    world.DisableJoint(binding->GetFirstSkiJoint());
    binding->ReleaseSkis();
    EXPECT_EQ(world.GetActiveJoints().GetQuantity(), active - 2);
    EXPECT_FALSE(binding->GetFirstSkiJoint()->active);
    EXPECT_FALSE(binding->GetSecondSkiJoint()->active);
    EXPECT_TRUE(binding->active);
    binding->ReleaseSkis();
    EXPECT_EQ(world.GetActiveJoints().GetQuantity(), active - 2);
}

TEST_F(BindingJointTest, SnapPlacesThePelvisOnItsTargetMovingWithTheMainBody)
{
    const Matrix3f turn(Vector3f::UNIT_Y, 0.3f);
    main->position = Vector3f(1.0f, 2.0f, 3.0f);
    main->orientation = turn;
    // The pose is set by hand and no Integrate follows, so the fields derived from the orientation
    // have to be brought in line here: the transpose as inverse, and R * I^-1 * R^T.
    main->inverseOrientation = turn.Transpose();
    main->worldInverseInertia = turn * main->bodyInverseInertia * turn.Transpose();
    // With mass 40 and inertia 80, 40 / 40 = 1 and 80 / 40 = 2 give v, and 40 / 80 = 0.5 gives w.
    // The turn does not change an inertia that is equal about every axis.
    main->momentum = Vector3f(40.0f, 0.0f, 80.0f);       // v = (1, 0, 2)
    main->angularMomentum = Vector3f(0.0f, 40.0f, 0.0f); // w = (0, 0.5, 0)
    const Vector3f v(1.0f, 0.0f, 2.0f);
    const Vector3f w(0.0f, 0.5f, 0.0f);

    // The pelvis sits on the main body as it was made, carried by it.
    const RagdollPart& part = *Pelvis();
    const Vector3f p = main->position + turn * part.bodyPosition;
    const Matrix3f r = turn * part.bodyFrame;
    // A point carried by a turning body moves with v plus w x (its offset from the centre), so the
    // pelvis gets more than the main body's own velocity.
    const Vector3f momentum = part.body->mass * (v + w.Cross(p - main->position));
    // The pelvis's inertia is turned into world axes before it multiplies w, because angular
    // momentum is kept in world axes.
    const Vector3f spin = (r * part.body->bodyInertia * r.Transpose()) * w;

    binding->Snap();
    const RigidBody& pelvis = *part.body;
    ExpectNear(pelvis.position, p, 2e-6f, "position");
    ExpectNear(pelvis.orientation, r, 1e-6f, "orientation");
    ExpectNear(pelvis.momentum, momentum, 1e-4f, "momentum");
    ExpectNear(pelvis.angularMomentum, spin, 1e-5f, "angular momentum");

    // Locked, the solver snaps it instead of pushing.
    Pelvis()->body->position = Vector3f::ZERO;
    // The pelvis was just moved away, so it can only be back on p if Solve placed it there; no
    // step runs in between to carry it.
    binding->locked = true;
    binding->Solve(world, 0, 15);
    ExpectNear(pelvis.position, p, 2e-6f, "locked");
}

} // namespace
