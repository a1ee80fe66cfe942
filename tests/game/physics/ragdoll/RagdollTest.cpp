/*
 * Checks the ragdoll that ties a skeleton's bones to rigid bodies: the frames of its parts, the
 * joints between them, crash mode, detaching, and the exchange of poses around a world step.
 * RagdollTest adds single parts to small skeletons, while SkierRagdollTest works on the complete
 * generated rig. Parts are added first, then LinkParts makes the joints from the scene graph. From
 * then on BeginStep turns the animated pose into joint targets while skiing, and EndStep writes
 * the bodies' poses back to the bones and their mixer controllers. Most checks read the parts,
 * links and bodies directly.
 */
#include "engine/foundation/math/Maths.h"
#include "game/physics/RagdollTestSupport.h"
#include "game/physics/joint/BallJoint.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <string>
#include <vector>

using namespace Fm3;
using namespace PhysicsTesting;
using namespace RagdollTesting;

namespace
{

// The tolerance holds for each component and not for the distance between the points; the text
// names the case in a failure message.
void ExpectNear(const Vector3f& a, const Vector3f& b, float tolerance, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, tolerance) << what;
    EXPECT_NEAR(a.y, b.y, tolerance) << what;
    EXPECT_NEAR(a.z, b.z, tolerance) << what;
}

// Compares entry by entry; the index in the message tells which of the nine is off.
void ExpectNear(const Matrix3f& a, const Matrix3f& b, float tolerance, const std::string& what)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.GetEntries()[i], b.GetEntries()[i], tolerance) << what << " entry " << i;
}

// The triple product of the columns: +1 for a rotation, -1 for a mirrored frame.
float Determinant(const Matrix3f& m)
{
    return m.GetColumn(0).Dot(m.GetColumn(1).Cross(m.GetColumn(2)));
}

// A rotation: orthonormal columns and determinant 1.
void ExpectRotation(const Matrix3f& m, const std::string& what)
{
    // The product holds the dot products of the columns, so the identity means unit length and
    // right angles. A mirrored frame would pass this as well, which is why the determinant is
    // checked next.
    ExpectNear(m.Transpose() * m, Matrix3f::IDENTITY, 1e-6f, what + " orthonormal");
    EXPECT_NEAR(Determinant(m), 1.0f, 1e-6f) << what;
}

// Anchor A on body A and anchor B on body B in world coordinates.
Vector3f WorldAnchorA(const BallJoint& joint)
{
    // Anchors are stored in their body's own frame, so they are turned with the body before its
    // position is added.
    return joint.bodyA->position + joint.bodyA->orientation * joint.anchorA;
}
Vector3f WorldAnchorB(const BallJoint& joint)
{
    return joint.bodyB->position + joint.bodyB->orientation * joint.anchorB;
}

// Two bones in a plain node: "a" at start and its child "b" at end.
struct TwoBones
{
    TwoBones(const Vector3f& start, const Vector3f& end)
    {
        top = new Node;
        top->SetName("top");
        a = new BoneBuilder("a", 1, nullptr);
        a->local.SetTranslate(start);
        b = new BoneBuilder("b", 2, nullptr);
        // The child's translation is relative to its parent, and "a" has no rotation, so the plain
        // difference puts "b" at end.
        b->local.SetTranslate(end - start);
        top->AttachChild(a);
        a->AttachChild(b);
        // Computes the world transformations from the local ones just set, so that the bones stand
        // at start and end before a part is built on them.
        top->UpdateTransformsAndBounds(0.0, true);
    }
    Pointer<Node> top;
    Pointer<Bone> a;
    Pointer<Bone> b;
};

// The default part of the tests that look at frames: a 1 kg box.
struct SmallPart
{
    // Skiing and crash inertia are the same here, since these tests look at frames and links. The
    // zero matrix as default orientation stands for "none given": the part then takes its frame
    // from the segment, or the identity if it has no end bone.
    RagdollPart* Add(Ragdoll& ragdoll, const char* bone, const char* end, const Vector3f& offset,
                     const Matrix3f& orientation = Matrix3f::ZERO)
    {
        return ragdoll.AddPart(bone, end, offset, 1.0f, shape.unitInertia, shape.unitInertia, &shape, 0.2f,
                               0.0f, Vector3f(0.01f, 0.01f, 0.01f), Vector3f::ZERO, 1.0f, orientation);
    }
    TestBoxShape shape{0.1f, 0.2f, 0.1f};
};

class RagdollTest : public ::testing::Test
{
protected:
    // The world owns the ragdoll and deletes it before the skeleton goes.
    Ragdoll* NewRagdoll(Node* skeletonNode)
    {
        // The world takes ownership through AddJoint, so a test may ask for several ragdolls in a
        // loop and need not delete them.
        Ragdoll* ragdoll = new Ragdoll(world, skeletonNode, skeletonNode);
        world.AddJoint(ragdoll);
        return ragdoll;
    }

    // Members are destroyed in reverse order: the world, declared last, goes first, while the
    // skeleton and the shape its bodies were given still exist.
    SkierSkeleton skeleton;
    SmallPart small;
    PhysicsWorld world{Dt, 0.0f, GravityY, 0.0f};
};

TEST_F(RagdollTest, APartWhoseBoneIsNotFoundSitsAtItsOffsetFromTheOriginAndParentsNoPart)
{
    Ragdoll& ragdoll = *NewRagdoll(skeleton.root);
    EXPECT_FALSE(ragdoll.GetSyncAllBones());
    RagdollPart* pelvis = small.Add(ragdoll, "bkn_c", "", Vector3f::ZERO);
    // Adding the first part turns the syncing of bones on; LinkParts is not needed for it.
    EXPECT_TRUE(ragdoll.GetSyncAllBones());

    // No bone of that name, and a node of the name that is not a bone; the
    // end bone named does not count without the start.
    const Vector3f offset(1.0f, 2.0f, -3.0f);
    // The end bone given here does exist. If it were used although the start is missing, the part
    // would not sit exactly at the offset.
    RagdollPart* missing = small.Add(ragdoll, "no_such_bone", "kni_r", offset);
    RagdollPart* notBone = small.Add(ragdoll, "ski1", "", offset);
    RagdollPart* thigh = small.Add(ragdoll, "hft_r", "kni_r", Vector3f::ZERO);
    ragdoll.LinkParts();

    for (RagdollPart* part : {missing, notBone})
    {
        EXPECT_FALSE(part->bone);
        EXPECT_TRUE(part->body->position == offset);
        EXPECT_TRUE(part->body->orientation == Matrix3f::IDENTITY);
        EXPECT_EQ(part->parent, nullptr);
        EXPECT_EQ(part->link, nullptr);
        EXPECT_EQ(part->children.GetQuantity(), 0);
    }
    EXPECT_EQ(ragdoll.GetRoot(), pelvis);
    EXPECT_EQ(thigh->parent, pelvis);
    // Of the four parts, the pelvis is the root and two have no bone, so the thigh is left as the
    // one with a link.
    ASSERT_EQ(ragdoll.GetLinkCount(), 1);
    EXPECT_EQ(ragdoll.GetLink(0)->part, thigh);
}

TEST_F(RagdollTest, SegmentFramesRunAlongTheSegmentAndAreOrthonormalOnBothBranches)
{
    struct Case
    {
        const char* what;
        Vector3f direction;
        // The world axis the second column is made perpendicular to.
        Vector3f across;
    };
    // The second axis comes from the signed comparison of d.x and d.z, not from their sizes: for
    // (0.2, -0.5, -0.7), 0.2 > -0.7 picks x, although z is the larger in size. A direction
    // parallel to the picked axis would leave no perpendicular, so the other axis is taken: (1, 0,
    // 0) picks x first and ends with z.
    const Case cases[] = {
        {"down: d.x <= d.z, with z", Vector3f(0.0f, -1.0f, 0.0f), Vector3f::UNIT_Z},
        {"back and up: d.x <= d.z, with z", Vector3f(-0.3f, 0.1f, 0.9f), Vector3f::UNIT_Z},
        {"sideways: d.x > d.z, with x", Vector3f(0.6f, 0.2f, 0.1f), Vector3f::UNIT_X},
        {"down and forward: d.x > d.z, with x", Vector3f(0.2f, -0.5f, -0.7f), Vector3f::UNIT_X},
        {"along x itself: the z axis instead", Vector3f(1.0f, 0.0f, 0.0f), Vector3f::UNIT_Z},
        {"along z itself: the x axis instead", Vector3f(0.0f, 0.0f, 1.0f), Vector3f::UNIT_X},
    };
    for (const Case& c : cases)
    {
        const Vector3f start(1.0f, 2.0f, 3.0f);
        // The segment is half the direction long, and its direction is not of unit length in most
        // cases, so the frame has to normalize it itself.
        TwoBones bones(start, start + 0.5f * c.direction);
        Ragdoll& ragdoll = *NewRagdoll(bones.top);
        const Vector3f offset(0.1f, 0.2f, 0.3f);
        RagdollPart* part = small.Add(ragdoll, "a", "b", offset);

        const Matrix3f& frame = part->body->orientation;
        Vector3f d = c.direction;
        d.Normalize();
        ExpectRotation(frame, c.what);
        ExpectNear(frame.GetColumn(0), d, 1e-6f, c.what);
        EXPECT_NEAR(frame.GetColumn(1).Dot(c.across), 0.0f, 1e-6f) << c.what;
        EXPECT_TRUE(part->bodyFrame == frame);
        // The middle of the segment: for the first case it runs from (1, 2, 3) to (1, 1.5, 3),
        // with the centre at (1, 1.75, 3). The offset is then added in the part's frame, not in
        // world axes.
        const Vector3f centre = start + 0.25f * c.direction;
        ExpectNear(part->body->position, centre + frame * offset, 1e-6f, c.what);
        // The bone's origin and rotation seen from the body.
        ExpectNear(part->bodyPosition + frame * part->bodyOffset, start, 1e-6f, c.what);
        // The bones are not rotated, so the stored bone rotation has to be the inverse of the
        // body's frame.
        ExpectNear(frame * part->bodyRotation, Matrix3f::IDENTITY, 1e-6f, c.what);
    }
}

TEST_F(RagdollTest, APartWithoutAnEndBoneGetsTheIdentityFrameUnlessAnOrientationIsGiven)
{
    TwoBones bones(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.0f, 0.0f, 0.5f));
    Ragdoll& ragdoll = *NewRagdoll(bones.top);
    // A turn about y by 0.7 radians, unlike both the identity and the segment's frame, so a mix-up
    // would show.
    const Matrix3f turn(Vector3f::UNIT_Y, 0.7f);

    EXPECT_TRUE(small.Add(ragdoll, "a", "", Vector3f(0, 1, 0))->body->orientation == Matrix3f::IDENTITY);
    EXPECT_TRUE(small.Add(ragdoll, "a", "", Vector3f::ZERO, turn)->body->orientation == turn);
    // An orientation replaces a segment frame too, and the offset turns with it.
    RagdollPart* turned = small.Add(ragdoll, "a", "b", Vector3f(1, 0, 0), turn);
    EXPECT_TRUE(turned->body->orientation == turn);
    // The segment from (0, 1, 0) to (0, 0, 0.5) has its middle at (0, 0.5, 0.25). The orientation
    // replaces the frame but leaves this centre as it is.
    ExpectNear(turned->body->position, Vector3f(0.0f, 0.5f, 0.25f) + turn * Vector3f(1, 0, 0), 1e-6f,
               "offset");
    // An end name that is not found leaves the segment at its start.
    EXPECT_TRUE(small.Add(ragdoll, "a", "nowhere", Vector3f::ZERO)->body->position == Vector3f(0, 1, 0));
}

TEST_F(RagdollTest, PartBodiesNeverSleepCarryTheGivenMaterialAndStartInTheirSkiingInertia)
{
    Ragdoll& ragdoll = *NewRagdoll(skeleton.root);
    // The two inertias differ, so that the checks can tell which one the body carries and which
    // one the part keeps for crash mode.
    const Matrix3f skiing = Matrix3f::IDENTITY * 4.0f;
    const Matrix3f crash = Matrix3f::IDENTITY * 0.5f;
    RagdollPart* part = ragdoll.AddPart("kni_r", "frs_r", Vector3f::ZERO, 3.0f, skiing, crash, &small.shape,
                                        0.05f, 0.25f, Vector3f(1, 2, 3), Vector3f(4, 5, 6), 0.75f);
    const RigidBody& body = *part->body;
    EXPECT_TRUE(body.neverSleep);
    EXPECT_FALSE(body.fixed);
    EXPECT_EQ(body.group, 1);
    EXPECT_EQ(body.mass, 3.0f);
    EXPECT_EQ(body.friction, 0.05f);
    EXPECT_EQ(body.staticThreshold, 0.25f);
    EXPECT_EQ(body.restitution, 0.0f);
    EXPECT_EQ(body.linearDrag, 0.0f);
    EXPECT_EQ(body.angularDrag, 0.0f);
    // The body starts with the skiing inertia; the other stays in the part until SetCrashMode
    // swaps it in.
    EXPECT_TRUE(body.bodyInertia == skiing);
    EXPECT_TRUE(part->crashInertia == crash);
    EXPECT_TRUE(part->linkLimits == Vector3f(1, 2, 3));
    EXPECT_TRUE(part->linkSprings == Vector3f(4, 5, 6));
    EXPECT_EQ(part->linkValue, 0.75f);
    EXPECT_TRUE(part->linkApplyToParent && part->linkFollow && part->attached);
    EXPECT_FALSE(part->linkLocked || part->hasCrashLimits);
    // The part keeps both its node and the node's parent in the scene graph, which is where
    // AttachPart hangs the node again after a detach.
    EXPECT_EQ(part->node.Get(), skeleton["kni_r"]);
    EXPECT_EQ(part->parentNode.Get(), skeleton["hft_r"]);
    EXPECT_EQ(part->shadow.Get(), skeleton["kni_r"]);
    EXPECT_EQ(part->endBone.Get(), skeleton["frs_r"]);
    // AddPart also enters the body into the world, here as the sole member of group 1.
    ASSERT_EQ(world.GetGroup(1).GetQuantity(), 1);
    EXPECT_EQ(world.GetGroup(1)[0], part->body);
}

TEST_F(RagdollTest, TwistFramesAreOrthonormalAroundEveryAxisAndTheSpringsComeInTheirOrder)
{
    // Unit vectors along the axes, an oblique one and two negative ones, because the perpendicular
    // helper directions must work out for each of them.
    const Vector3f axes[] = {Vector3f::UNIT_X,
                             Vector3f::UNIT_Y,
                             Vector3f::UNIT_Z,
                             Vector3f(0.6f, 0.8f, 0.0f),
                             Vector3f(0.0f, -1.0f, 0.0f),
                             Vector3f(-1.0f, 0.0f, 0.0f)};
    for (const Vector3f& axis : axes)
    {
        const std::string what =
            "axis " + std::to_string(axis.x) + " " + std::to_string(axis.y) + " " + std::to_string(axis.z);
        TwoBones bones(Vector3f(0.0f, 1.0f, 0.0f), Vector3f(0.2f, 0.6f, 0.1f));
        Ragdoll& ragdoll = *NewRagdoll(bones.top);
        RagdollPart* parent = small.Add(ragdoll, "a", "b", Vector3f::ZERO);
        // The bone "b" hangs below "a", which makes this part the child; without an end bone its
        // frame is the identity.
        RagdollPart* child = small.Add(ragdoll, "b", "", Vector3f::ZERO);
        // Second spring 3, first spring 7, twist 0 to -90, swing 40, coupling 0.5.
        child->SetCrashLimits(axis.x, axis.y, axis.z, 3.0f, 7.0f, 0.0f, -90.0f, 40.0f, 0.5f);
        ragdoll.LinkParts();
        const BallJoint* crash = child->link->crashJoint;
        ASSERT_NE(crash, nullptr) << what;
        // The joint keeps its axes relative to the body, so the body's frame brings them back to
        // world axes. The first column is the twist axis.
        const Matrix3f twist = child->bodyFrame * crash->axesB;
        ExpectRotation(twist, what);
        ExpectNear(twist.GetColumn(0), axis, 1e-6f, what);
        ExpectRotation(parent->bodyFrame * crash->axesA, what);
        // SetCrashLimits takes the second spring before the first, so 3 and 7 arrive here in
        // reverse order.
        EXPECT_EQ(crash->GetSpring(0), 7.0f) << what;
        EXPECT_EQ(crash->GetSpring(1), 3.0f) << what;
        EXPECT_EQ(crash->GetSpring(2), 0.0f) << what;
        EXPECT_EQ(crash->velocityCoupling, 0.5f) << what;
    }
}

// The rig's ragdoll on the generated skier.
class SkierRagdollTest : public ::testing::Test
{
protected:
    // The world owns the ragdoll once it is added, so no TearDown deletes it.
    void SetUp() override
    {
        ragdoll = BuildSkierRagdoll(world, skeleton, shapes);
        world.AddJoint(ragdoll);
    }

    RagdollPart* Part(int i) const { return ragdoll->GetPart(i); }

    // Every bone's local translation and rotation.
    std::vector<Transformation> Locals() const
    {
        // Copies in the order of SkierBones(), so entry i belongs to bone i and can be compared
        // with a later snapshot.
        std::vector<Transformation> locals;
        for (const BoneSpec& spec : SkierBones())
            locals.push_back(skeleton[spec.name]->local);
        return locals;
    }

    SkierSkeleton skeleton;
    RigShapes shapes;
    PhysicsWorld world{Dt, 0.0f, GravityY, 0.0f};
    // A plain pointer for the tests to use; the world deletes the ragdoll.
    Ragdoll* ragdoll = nullptr;
};

TEST_F(SkierRagdollTest, LinkPartsFindsEachParentThroughTheSceneGraphAndKeepsLinkedBodiesApart)
{
    // Indexed by part number, with -1 for the root. Some parents are added after their children,
    // such as the chest that entries 7 and 8 hang from, so linking cannot rely on the order of the
    // parts.
    const int expectedParent[SkierPartCount] = {
        -1,    Pelvis, Pelvis, RightThigh, LeftThigh,    RightUpperArm, LeftUpperArm, Chest,
        Chest, Pelvis, Back,   Chest,      RightForearm, LeftForearm,   RightShin,    LeftShin,
    };
    ASSERT_EQ(ragdoll->GetPartCount(), SkierPartCount);
    EXPECT_EQ(ragdoll->GetRoot(), Part(Pelvis));
    int link = 0;
    for (int i = 0; i < SkierPartCount; ++i)
    {
        RagdollPart* part = Part(i);
        const std::string what = "part " + std::to_string(i);
        if (expectedParent[i] < 0)
        {
            EXPECT_EQ(part->parent, nullptr) << what;
            EXPECT_EQ(part->link, nullptr) << what;
            continue;
        }
        RagdollPart* parent = Part(expectedParent[i]);
        ASSERT_EQ(part->parent, parent) << what;
        // The root has no link, so links lag one behind the parts: part 3 owns link 2.
        ASSERT_EQ(ragdoll->GetLink(link), part->link) << what << ": links in part order";
        ++link;
        EXPECT_EQ(part->link->parent, parent);
        // The exclusion has to hold from both sides, whichever body of the pair is asked. Linked
        // bodies sit close together, and contacts between them would work against their joint.
        EXPECT_TRUE(part->body->ExcludesCollisionWith(parent->body)) << what;
        EXPECT_TRUE(parent->body->ExcludesCollisionWith(part->body)) << what;

        const BallJoint& skiing = *part->link->skiingJoint;
        EXPECT_EQ(skiing.bodyA, parent->body) << what;
        EXPECT_EQ(skiing.bodyB, part->body) << what;
        EXPECT_TRUE(skiing.active) << what;
        EXPECT_TRUE(skiing.applyToA) << what;
        EXPECT_EQ(skiing.velocityCoupling, 1.0f) << what;
        EXPECT_EQ(skiing.locked, i == RightPole || i == LeftPole) << what;
        for (int k = 0; k < 3; ++k)
        {
            // Reads x, y and z as an array of three. Limits below 0.01 are raised to it, so 0
            // becomes 0.01 while 0.3 stays 0.3.
            const float limit = (&part->linkLimits.x)[k];
            EXPECT_EQ(skiing.GetMaxDistance(k), limit < 0.01f ? 0.01f : limit) << what;
            EXPECT_EQ(skiing.GetSpring(k), (&part->linkSprings.x)[k]) << what;
        }

        const BallJoint* crash = part->link->crashJoint;
        EXPECT_EQ(crash != nullptr, part->hasCrashLimits) << what;
        if (crash)
        {
            // The crash joint waits in the world beside the active skiing joint and shares its
            // anchors, so that changing modes is a matter of switching joints and not of building
            // them.
            EXPECT_FALSE(crash->active) << what << ": made disabled";
            EXPECT_GE(crash->allIndex, 0) << what << ": yet in the world";
            EXPECT_TRUE(crash->anchorA == skiing.anchorA && crash->anchorB == skiing.anchorB) << what;
        }
    }
    EXPECT_EQ(ragdoll->GetLinkCount(), SkierPartCount - 1);
    // Children in the order the parts were added.
    const RagdollPart* pelvis = Part(Pelvis);
    ASSERT_EQ(pelvis->children.GetQuantity(), 3);
    EXPECT_EQ(pelvis->children[0], Part(RightThigh));
    EXPECT_EQ(pelvis->children[1], Part(LeftThigh));
    EXPECT_EQ(pelvis->children[2], Part(Back));
}

TEST_F(SkierRagdollTest, SkiingJointsAreSatisfiedInTheRestPose)
{
    // No step is taken before this check. A joint that was not satisfied as built would pull its
    // bodies out of the rest pose in the first step.
    for (int i = 0; i < ragdoll->GetLinkCount(); ++i)
    {
        const BallJoint& joint = *ragdoll->GetLink(i)->skiingJoint;
        const std::string what = "link " + std::to_string(i);
        ExpectNear(WorldAnchorA(joint), WorldAnchorB(joint), 2e-6f, what);
        ExpectNear(joint.bodyA->orientation * joint.axesA, joint.bodyB->orientation * joint.axesB, 2e-6f,
                   what);
    }
}

TEST_F(SkierRagdollTest, TheThighsCrashJointHoldsHalfItsRangesAndTurnsItsParentSideToTheMiddle)
{
    const RagdollPart& thigh = *Part(RightThigh);
    const BallJoint& crash = *thigh.link->crashJoint;
    // A joint holds half of each range as the sine of its angle: 20 degrees gives about 0.342 and
    // 45 degrees about 0.707.
    EXPECT_NEAR(crash.GetMaxDistance(0), std::sin(20.0 * Math::PI_D / 180.0), 1e-6);
    EXPECT_NEAR(crash.GetMaxDistance(1), std::sin(45.0 * Math::PI_D / 180.0), 1e-6);
    // A limit this large never binds, so the third distance is free; the fourth keeps the small
    // value 0.01.
    EXPECT_EQ(crash.GetMaxDistance(2), FLT_MAX);
    EXPECT_EQ(crash.GetMaxDistance(3), 0.01f);
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(crash.GetSpring(k), 0.0f);

    // F: the twist axis x, then y x x = -z, then x x -z = y.
    const Matrix3f f(1, 0, 0, 0, 0, 1, 0, -1, 0);
    // The constructor takes the entries row by row, so the columns read x, -z and y.
    ExpectNear(thigh.bodyFrame * crash.axesB, f, 1e-6f, "F");
    // G = F turned by -45 degrees about x.
    const float h = std::sqrt(0.5f);
    // For example, -z is the second column of F; turned by -45 degrees about x it becomes (0, -h,
    // -h), the second column here. The turn equals the 45 degree half range, so the rest pose lies
    // at one end of the range and not in its middle.
    const Matrix3f g(1, 0, 0, 0, -h, h, 0, -h, -h);
    ExpectNear(Part(Pelvis)->bodyFrame * crash.axesA, g, 1e-6f, "G");
}

TEST_F(SkierRagdollTest, CrashModeSwapsTheJointsOfPartsWithCrashLimitsOnlyAndComesBack)
{
    // Crash mode is entered a second time to show that leaving it put back what the first switch
    // had changed.
    for (bool on : {true, false, true})
    {
        ragdoll->SetCrashMode(on);
        EXPECT_EQ(ragdoll->IsCrashMode(), on);
        for (int i = 0; i < SkierPartCount; ++i)
        {
            const RagdollPart& part = *Part(i);
            const std::string what = std::string(on ? "on" : "off") + " part " + std::to_string(i);
            // While skiing the parts feel neither gravity nor the terrain; both start to act on
            // them in a crash.
            EXPECT_EQ(part.body->noGravity, !on) << what;
            EXPECT_EQ(part.body->noTerrainCollision, !on) << what;
            EXPECT_TRUE(part.body->bodyInertia == (on ? part.crashInertia : part.inertia)) << what;
            if (!part.link)
                continue;
            // A part without crash limits has no second joint to change to, so its skiing joint
            // stays active in a crash as well.
            const bool swapped = on && part.hasCrashLimits;
            EXPECT_EQ(part.link->skiingJoint->active, !swapped) << what;
            if (part.link->crashJoint)
            {
                EXPECT_EQ(part.link->crashJoint->active, swapped) << what;
            }
        }
    }
}

TEST_F(SkierRagdollTest, JointLocksLeaveADetachedSkiFree)
{
    RagdollPart* ski = Part(RightSki);
    ragdoll->DetachPart(ski);
    for (bool on : {true, false})
    {
        // The lock is set to the opposite of what SetJointLocks is about to write, so a write to
        // the detached ski's joint would show.
        ski->link->skiingJoint->locked = !on;
        ragdoll->SetJointLocks(on);
        for (int i = 0; i < ragdoll->GetLinkCount(); ++i)
        {
            const RagdollLink& link = *ragdoll->GetLink(i);
            EXPECT_EQ(link.skiingJoint->locked, link.part == ski ? !on : on) << i;
        }
    }
}

TEST_F(SkierRagdollTest, DetachAndAttachSwitchAttachedTheNodesParentAndTheSkiingJoint)
{
    RagdollPart* ski = Part(RightSki);
    Spatial* node = skeleton["ski1"];
    Node* foot = static_cast<Node*>(skeleton["frs_r"]);
    ASSERT_EQ(ski->node.Get(), node);
    ASSERT_EQ(ski->parentNode.Get(), foot);
    // Counted before the detach, so that the checks hold however many joints the rig has.
    const int activeJoints = world.GetActiveJoints().GetQuantity();

    ragdoll->DetachPart(ski);
    EXPECT_FALSE(ski->attached);
    EXPECT_EQ(node->GetParent(), nullptr);
    EXPECT_EQ(foot->GetUsedChildCount(), 0);
    EXPECT_FALSE(ski->link->skiingJoint->active);
    EXPECT_EQ(world.GetActiveJoints().GetQuantity(), activeJoints - 1);

    // Hung elsewhere and following its body, as a lost ski does; a second
    // detach changes nothing.
    Pointer<Node> free(new Node);
    free->AttachChild(node);
    // A node placed by its body has its world values set from outside and marked as current, which
    // keeps the scene update from computing them again.
    node->worldIsCurrent = node->worldBoundIsCurrent = true;
    ragdoll->DetachPart(ski);
    EXPECT_EQ(node->GetParent(), free.Get());

    // Attaching hangs the node below the foot, so it has to leave its other parent first.
    free->DetachChild(node);
    ragdoll->AttachPart(ski);
    EXPECT_TRUE(ski->attached);
    EXPECT_EQ(node->GetParent(), foot);
    // Both marks must be cleared. Left set, the scene update would skip the ski and it would stay
    // where its body had last put it.
    EXPECT_FALSE(node->worldIsCurrent || node->worldBoundIsCurrent);
    EXPECT_TRUE(ski->link->skiingJoint->active);
    EXPECT_EQ(world.GetActiveJoints().GetQuantity(), activeJoints);
    // Attaching twice must not add a second child or activate the joint again.
    ragdoll->AttachPart(ski);
    EXPECT_EQ(foot->GetUsedChildCount(), 1);
    EXPECT_EQ(world.GetActiveJoints().GetQuantity(), activeJoints);
}

TEST_F(RagdollTest, BeforeAnyPartIsAddedTheEndOfAStepMovesNoBone)
{
    Ragdoll& ragdoll = *NewRagdoll(skeleton.root);
    EXPECT_FALSE(ragdoll.GetSyncAllBones());
    std::vector<Transformation> before;
    for (const BoneSpec& spec : SkierBones())
        before.push_back(skeleton[spec.name]->local);
    // Called once directly and once more around a whole world step; with no root part there is no
    // body to follow.
    ragdoll.EndStep();
    world.Step(false);
    int i = 0;
    for (const BoneSpec& spec : SkierBones())
    {
        const Transformation& now = skeleton[spec.name]->local;
        // Compared exactly: the bones must be left untouched, not written back with rounding.
        EXPECT_TRUE(now.GetTranslate() == before[i].GetTranslate() &&
                    now.GetRotate() == before[i].GetRotate())
            << spec.name;
        ++i;
    }
}

TEST_F(SkierRagdollTest, WithoutSyncAllBonesOnlyTheSkeletonRootFollowsTheRootBody)
{
    ragdoll->SetSyncAllBones(false);
    const std::vector<Transformation> before = Locals();
    RigidBody& pelvis = *Part(Pelvis)->body;
    pelvis.position += Vector3f(0.5f, -0.25f, 2.0f);
    // These turns would show up in the bones if syncing were still on.
    for (int i = 1; i < SkierPartCount; ++i)
        Part(i)->body->orientation = Matrix3f(Vector3f::UNIT_Y, 0.3f);
    ragdoll->EndStep();

    EXPECT_TRUE(skeleton.root->local.GetTranslate() == pelvis.position);
    // The controller has to hold the new position too, or the next scene update would write the
    // old one back to the root.
    EXPECT_TRUE(skeleton.mixer->GetController(0)->GetTranslation() == pelvis.position);
    EXPECT_TRUE(skeleton.root->local.GetRotate() == Matrix3f::IDENTITY);
    const std::vector<Transformation> after = Locals();
    // Entry 0 is the root, the one that moves here.
    for (std::size_t i = 1; i < after.size(); ++i)
    {
        EXPECT_TRUE(after[i].GetTranslate() == before[i].GetTranslate()) << SkierBones()[i].name;
        EXPECT_TRUE(after[i].GetRotate() == before[i].GetRotate()) << SkierBones()[i].name;
    }
}

TEST_F(SkierRagdollTest, BonesFollowTheirBodiesThroughTheirMixerControllers)
{
    // Every body moved by t: every bone moves by t.
    const Vector3f t(0.3f, -0.2f, 1.5f);
    for (int i = 0; i < SkierPartCount; ++i)
        Part(i)->body->position += t;
    ragdoll->EndStep();
    skeleton.Pose(1.0, false);
    for (const BoneSpec& spec : SkierBones())
    {
        const Spatial* bone = skeleton[spec.name];
        // With syncing on, the root stays in place and the bones with the skier's parts below it
        // take up the shift.
        const Vector3f expected = spec.name == std::string("root") ? spec.position : spec.position + t;
        ExpectNear(bone->world.GetTranslate(), expected, 2e-6f, spec.name);
        ExpectNear(bone->world.GetRotate(), Matrix3f::IDENTITY, 1e-6f, spec.name);
    }

    // The chest body turns: its bone turns with it, and so does the bone
    // between it and the head's (bent on its own); the bones of the head and
    // the upper arms below it keep their bodies' rotations.
    const Matrix3f bend(Vector3f::UNIT_X, 0.3f);
    // This bone has no body. EndStep does not write it, so its own controller decides its local
    // rotation.
    static_cast<MixerController*>(skeleton["slt_c"]->GetController(0))->SetRotation(bend);
    skeleton.Pose(1.5, false);
    const Matrix3f turn(Vector3f::UNIT_Z, 0.5f);
    // Multiplying from the left turns the body about the world's z axis; its position stays the
    // same.
    Part(Chest)->body->orientation = turn * Part(Chest)->body->orientation;
    ragdoll->EndStep();
    // The bone's values are held by its mixer controller: the scene update
    // writes them again over whatever the bone holds.
    Bone* chest = skeleton.GetBone("brs_c");
    MixerController* controller = skeleton.mixer->GetController(9);
    // The index 9 depends on the order of the rig's bones, so the name is asserted before the
    // controller is used.
    ASSERT_EQ(controller->GetName(), String("brs_c"));
    EXPECT_TRUE(controller->IsActive());
    EXPECT_TRUE(controller->GetRotation() == chest->local.GetRotate());
    EXPECT_TRUE(chest->IsAnimated());
    chest->local.SetRotate(Matrix3f::IDENTITY);
    skeleton.Pose(2.0, false);
    ExpectNear(chest->world.GetRotate(), turn, 1e-6f, "chest");
    // Without a body the bone keeps its local bend and inherits the chest's turn, hence turn *
    // bend.
    ExpectNear(skeleton["slt_c"]->world.GetRotate(), turn * bend, 1e-6f, "between chest and head");
    // To stay upright in the world, the head's bone has to receive a local rotation that cancels
    // turn * bend above it.
    ExpectNear(skeleton["hls_1_c"]->world.GetRotate(), Matrix3f::IDENTITY, 1e-6f, "head");
    ExpectNear(skeleton["slt_2_r"]->world.GetRotate(), Matrix3f::IDENTITY, 1e-6f, "upper arm");
    ExpectNear(skeleton["slt_2_l"]->world.GetRotate(), Matrix3f::IDENTITY, 1e-6f, "upper arm");
}

TEST_F(SkierRagdollTest, WhileSkiingTheAnimatedPoseAtTheWorldsTimeIsTheJointsTarget)
{
    // "bob" started at 1 s lifts the pelvis by 0.05 at 2 s; "crouch" posed
    // at its end bends the hips by 0.4 and the knees by -0.8.
    Mixer& mixer = *skeleton.mixer;
    ASSERT_TRUE(mixer.PlayAnimation(skeleton.bob, false, 1.0f, 1.0f, 1.0f, 0.0f, false));
    ASSERT_TRUE(mixer.PoseAnimation(skeleton.crouch, 1.0f, 1.0f));
    world.SetStartTime(1.5);
    // The pose is taken at start time plus steps: 1.5 s + 50 steps of 0.01 s = 2 s, when "bob" is
    // at its lift of 0.05.
    world.SetStepCount(50);
    ragdoll->BeginStep();

    ExpectNear(skeleton["bkn_c"]->local.GetTranslate(), Vector3f(0.0f, 1.0f, 0.0f), 1e-5f, "bob");
    // Rotations add up down the leg: 0.4 at the hip and -0.8 at the knee leave -0.4 in the world.
    ExpectNear(skeleton["kni_r"]->world.GetRotate(), Matrix3f(Vector3f::UNIT_X, -0.4f), 1e-6f, "knee");
    ExpectNear(skeleton["frs_r"]->world.GetTranslate(),
               skeleton["kni_r"]->world.GetTranslate() +
                   Matrix3f(Vector3f::UNIT_X, -0.4f) * Vector3f(0, -0.4f, -0.05f),
               1e-6f, "foot");

    // Snapped onto their targets, the bodies stand as the bones do,
    // relative to the pelvis body (which has no joint to follow).
    ragdoll->SnapChain(ragdoll->GetRoot());
    const RagdollPart& pelvis = *Part(Pelvis);
    const Vector3f pelvisBone = skeleton["bkn_c"]->world.GetTranslate();
    // Starts after the pelvis, which has no joint and so does not follow the bob. The bones are
    // therefore measured from the pelvis bone and laid onto the pelvis body's position before
    // comparing.
    for (int i = 1; i < SkierPartCount; ++i)
    {
        const RagdollPart& part = *Part(i);
        const std::string what = "part " + std::to_string(i);
        ExpectNear(part.body->orientation * part.bodyRotation, part.bone->world.GetRotate(), 2e-6f, what);
        ExpectNear(part.body->position + part.body->orientation * part.bodyOffset,
                   pelvis.body->position + (part.bone->world.GetTranslate() - pelvisBone), 2e-6f, what);
    }

    // In crash mode the step's beginning leaves skeleton and joints alone.
    ragdoll->SetCrashMode(true);
    const Vector3f anchor = Part(RightShin)->link->skiingJoint->anchorA;
    // Moves the time on to 3 s. The pelvis bone still keeps its height from 2 s, since the mixer
    // is not asked in crash mode.
    world.SetStepCount(150);
    ragdoll->BeginStep();
    ExpectNear(skeleton["bkn_c"]->local.GetTranslate(), Vector3f(0.0f, 1.0f, 0.0f), 1e-5f, "no mixer");
    EXPECT_TRUE(Part(RightShin)->link->skiingJoint->anchorA == anchor);
}

TEST_F(SkierRagdollTest, EachStepTakesTheSkeletonAndTheBonesControllersAsTheyAreThen)
{
    // One full round on the skeleton as built, so that a list of nodes or controllers gathered
    // here and kept would be out of date in the checks below.
    ragdoll->BeginStep();
    ragdoll->EndStep();

    // A node hung below the knee between steps gets its world
    // transformation at the next step's beginning, and under its new parent
    // once it moves.
    Pointer<Node> probe(new Node);
    probe->local.SetTranslate(Vector3f(0.0f, -0.1f, 0.0f));
    static_cast<Node*>(skeleton["kni_r"])->AttachChild(probe);
    ragdoll->BeginStep();
    ExpectNear(probe->world.GetTranslate(),
               skeleton["kni_r"]->world.GetTranslate() +
                   skeleton["kni_r"]->world.GetRotate() * Vector3f(0.0f, -0.1f, 0.0f),
               1e-6f, "below the knee");
    static_cast<Node*>(skeleton["kni_r"])->DetachChild(probe);
    static_cast<Node*>(skeleton["kni_l"])->AttachChild(probe);
    ragdoll->BeginStep();
    ExpectNear(probe->world.GetTranslate(),
               skeleton["kni_l"]->world.GetTranslate() +
                   skeleton["kni_l"]->world.GetRotate() * Vector3f(0.0f, -0.1f, 0.0f),
               1e-6f, "below the other knee");

    // The chest bone's controller is swapped between steps: the bone's
    // values go to the new one, the old one keeps what it held.
    Bone* chest = skeleton.GetBone("brs_c");
    // This reference keeps the old controller alive after it is detached, so its values can still
    // be read at the end.
    Pointer<MixerController> old(static_cast<MixerController*>(chest->GetController(0)));
    const Matrix3f oldRotation = old->GetRotation();
    chest->DetachController(old);
    Pointer<MixerController> replacement(new MixerController);
    // Starts inactive, so that finding it active later shows that EndStep switched it on.
    replacement->SetActive(false);
    chest->AttachController(replacement);
    const Matrix3f turn(Vector3f::UNIT_Z, 0.5f);
    Part(Chest)->body->orientation = turn * Part(Chest)->body->orientation;
    ragdoll->EndStep();
    EXPECT_TRUE(replacement->IsActive());
    EXPECT_TRUE(replacement->GetRotation() == chest->local.GetRotate());
    EXPECT_TRUE(replacement->GetTranslation() == chest->local.GetTranslate());
    EXPECT_TRUE(old->GetRotation() == oldRotation);
    // Makes sure that the bone has really turned; otherwise the old controller's unchanged
    // rotation would prove nothing.
    EXPECT_FALSE(chest->local.GetRotate() == oldRotation);
}

TEST_F(SkierRagdollTest, AccelerationPushesEveryPartByItsMass)
{
    const Vector3f a(1.0f, -2.0f, 3.0f);
    // Forces add up until a step uses them. For a body of 2 kg each call adds (2, -4, 6), so two
    // calls give (4, -8, 12), and each part gets the same acceleration whatever its mass.
    ragdoll->ApplyAcceleration(a);
    ragdoll->ApplyAcceleration(a);
    for (int i = 0; i < SkierPartCount; ++i)
    {
        const RigidBody& body = *Part(i)->body;
        EXPECT_TRUE(body.force == body.mass * a + body.mass * a) << i;
    }
}

TEST_F(SkierRagdollTest, PartBodiesGetTheListenerTheRagdollTagAndStayRigidBodies)
{
    ContactTesting::ApplyingListener listener;
    TestBoxShape box(0.4f, 0.1f, 1.2f);
    // A body outside the ragdoll, to show that the exclusion reaches it in both directions while
    // the tag and the listener stay with the parts.
    RigidBody* main = MakeBody(box, 40.0f, Vector3f::ZERO);
    world.AddBody(main);
    ragdoll->ExcludeFromCollision(main);
    ragdoll->AddContactListener(&listener);
    for (int i = 0; i < SkierPartCount; ++i)
    {
        const RigidBody& body = *Part(i)->body;
        EXPECT_EQ(body.tag, 1) << i;
        EXPECT_EQ(body.kind, CollisionProxy::RigidBodyKind) << i;
        EXPECT_EQ(body.GetContactListenerCount(), 1) << i;
        EXPECT_TRUE(body.ExcludesCollisionWith(main) && main->ExcludesCollisionWith(&body)) << i;
    }
    EXPECT_EQ(main->tag, 0);
    EXPECT_EQ(main->GetContactListenerCount(), 0);
}

} // namespace
