/*
 * Checks that a scene node tied to a rigid body keeps the relative pose it had when the attachment
 * was made. The attachment works as a step listener: each world step runs its Advance, which
 * writes the node's world transformation and bound and marks both as current, so that the scene
 * update leaves them alone. Releasing it clears the marks, and the next scene update places the
 * node from its local transformation again. The attachments are locals of the tests, so each has
 * to leave the listeners before its test ends.
 */
#include "game/physics/attachment/BodyAttachment.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/graph/Node.h"
#include "game/physics/PhysicsTestSupport.h"

#include <gtest/gtest.h>

#include <string>

using namespace Fm3;
using namespace PhysicsTesting;

namespace
{

void ExpectNear(const Vector3f& a, const Vector3f& b, const std::string& what)
{
    EXPECT_NEAR(a.x, b.x, 2e-6f) << what;
    EXPECT_NEAR(a.y, b.y, 2e-6f) << what;
    EXPECT_NEAR(a.z, b.z, 2e-6f) << what;
}

void ExpectNear(const Matrix3f& a, const Matrix3f& b, const std::string& what)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.GetEntries()[i], b.GetEntries()[i], 2e-6f) << what << " entry " << i;
}

// A ski node under a parent, and the body it will follow.
class BodyAttachmentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        parent->local.SetTranslate(Vector3f(0.0f, 1.0f, 0.0f));
        node->local.SetTranslate(Vector3f(0.5f, 0.0f, 2.0f));
        node->local.SetRotate(Matrix3f(Vector3f::UNIT_X, 0.3f));
        parent->AttachChild(node);
        // World transformations must be worked out before an attachment is made, since it records
        // the node's world pose. The node then stands at (0.5, 1, 2).
        parent->UpdateTransformsAndBounds(0.0, true);
        body = MakeBody(shape, 5.0f, Vector3f(0.5f, 0.8f, 1.5f), 1, false, Matrix3f(Vector3f::UNIT_Y, 0.4f));
        world.AddBody(body);
    }

    TestBoxShape shape{0.05f, 0.1f, 1.0f};
    Pointer<Node> parent{new Node};
    Pointer<Node> node{new Node};
    PhysicsWorld world{Dt, 0.0f, GravityY, 0.0f};
    RigidBody* body = nullptr;
};

TEST_F(BodyAttachmentTest, AfterAStepTheNodeHasTheBodysPoseTimesItsRecordedRelativePose)
{
    const Matrix3f nodeRotation = node->world.GetRotate();
    const Vector3f nodePosition = node->world.GetTranslate();
    // The relative pose is recorded here, from the body and node as they stand.
    BodyAttachment attachment(body, node);
    // Unmoved, the node would be placed where it is.
    attachment.Advance(0.0);
    ExpectNear(node->world.GetRotate(), nodeRotation, "in place");
    ExpectNear(node->world.GetTranslate(), nodePosition, "in place");

    // The body falls and spins for a step; the node follows it rigidly.
    body->angularMomentum = Vector3f(0.0f, 0.0f, 3.0f);
    world.GetStepListeners().Insert(&attachment);
    world.Step(false);
    const Matrix3f& r = body->orientation;
    // The transpose undoes the body's starting turn of 0.4, which gives the node's pose in the
    // body's frame; r then carries it to where the body is now. The node's starting offset in
    // world axes is (0, 0.2, 0.5).
    const Matrix3f expectedRotation = r * (Matrix3f(Vector3f::UNIT_Y, 0.4f).Transpose() * nodeRotation);
    const Vector3f expectedPosition = body->position + r * (Matrix3f(Vector3f::UNIT_Y, 0.4f).Transpose() *
                                                            (nodePosition - Vector3f(0.5f, 0.8f, 1.5f)));
    ExpectNear(node->world.GetRotate(), expectedRotation, "followed");
    ExpectNear(node->world.GetTranslate(), expectedPosition, "followed");
    // Guards against a step in which nothing moved, where the checks above would show little.
    EXPECT_TRUE(node->world.GetTranslate() != nodePosition);

    ASSERT_NE(node->GetWorldBound(), nullptr);
    // The node has no geometry to take a radius from; this one comes with the attachment's
    // placement.
    EXPECT_EQ(node->GetWorldBound()->GetRadius(), 3.0f);
    EXPECT_TRUE(node->GetWorldBound()->GetCenter() == node->world.GetTranslate());
    EXPECT_TRUE(node->worldIsCurrent);
    EXPECT_TRUE(node->worldBoundIsCurrent);

    // The scene update leaves the placed node alone.
    const Transformation placed = node->world;
    parent->UpdateTransformsAndBounds(1.0, true);
    EXPECT_TRUE(node->world.GetTranslate() == placed.GetTranslate());
    EXPECT_EQ(node->GetWorldBound()->GetRadius(), 3.0f);

    // The world must not keep a pointer to a local that is about to go.
    world.GetStepListeners().Erase(&attachment);
}

TEST_F(BodyAttachmentTest, AfterReleaseTheNodeKeepsItsLastPlacementUntilTheSceneGraphTakesItBack)
{
    BodyAttachment attachment(body, node);
    world.GetStepListeners().Insert(&attachment);
    // With mass 5 this is 10 units a second along z, enough to move the node in one step.
    body->momentum = Vector3f(0.0f, 0.0f, 50.0f);
    world.Step(false);
    const Vector3f placed = node->world.GetTranslate();

    // Unlike a plain Erase, this also releases the attachment, which clears the two marks below
    // but leaves the placement.
    RemoveStepListener(world, &attachment);
    EXPECT_FALSE(world.GetStepListeners().Contains(&attachment));
    EXPECT_FALSE(node->worldIsCurrent);
    EXPECT_FALSE(node->worldBoundIsCurrent);
    EXPECT_TRUE(node->world.GetTranslate() == placed);
    world.Step(false);
    EXPECT_TRUE(node->world.GetTranslate() == placed) << "no longer follows";

    parent->UpdateTransformsAndBounds(1.0, true);
    // The parent's (0, 1, 0) plus the node's local (0.5, 0, 2).
    ExpectNear(node->world.GetTranslate(), Vector3f(0.5f, 1.0f, 2.0f), "from its local transformation again");
}

} // namespace
