/*
 * Checks how a billboard node turns about the y axis to face its camera, and how billboards and
 * locators come through a save and a load. Scene builds the small graph for the rotation tests,
 * and its Update refreshes the camera before the billboard, so that the camera's world position is
 * current when the turn is worked out. The turn is read from the billboard's world rotation and,
 * in the first test, from where its child ends up. The stream tests save an object, load it again
 * and compare the copy with what was set.
 */
#include "engine/effects/billboard/BillboardNode.h"
#include "engine/effects/billboard/Locator.h"
#include "engine/scene/SceneStreamSupport.h"

#include "engine/foundation/stream/StreamFormatVersion.h"
#include "engine/scene/bounds/BoxBV.h"
#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/camera/PerspectiveCamera.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

using namespace Fm3;

namespace
{

class BillboardTest : public ::testing::Test
{
protected:
    // Loading makes objects through their registered factories, so the types a stream can hold,
    // base classes included, are registered before each test body runs.
    void SetUp() override
    {
        SceneObject::InitializeFactory();
        SphereBV::InitializeFactory();
        BoxBV::InitializeFactory();
        Spatial::InitializeFactory();
        Node::InitializeFactory();
        BillboardNode::InitializeFactory();
        Locator::InitializeFactory();
    }
};

// A billboard at the origin with one child node one unit along +z.
struct Scene
{
    Pointer<Camera> camera;
    Pointer<BillboardNode> billboard;
    Pointer<Node> child;

    // Without a camera the member stays null and the billboard is built with a null camera. The
    // camera is not a child of the billboard, which is why Update has to refresh it separately.
    explicit Scene(bool withCamera)
    {
        if (withCamera)
            camera = new PerspectiveCamera;
        billboard = new BillboardNode(camera.Get());
        child = new Node;
        // The offset along +z makes the parent's turn visible: with no turn the child stays at (0,
        // 0, 1), and with a quarter turn it moves to (1, 0, 0).
        child->local.SetTranslate(Vector3f(0.0f, 0.0f, 1.0f));
        billboard->AttachChild(child.Get());
    }
    void Update(const Vector3f& cameraAt)
    {
        if (camera)
        {
            camera->local.SetTranslate(cameraAt);
            camera->UpdateTransformsAndBounds(0.0, true);
        }
        billboard->UpdateTransformsAndBounds(0.0, true);
    }
};

void ExpectRotation(const Matrix3f& actual, const Matrix3f& expected, const char* what)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(actual.GetEntries()[i], expected.GetEntries()[i], 1e-6f) << what << " entry " << i;
}

TEST_F(BillboardTest, TurnsAboutYTowardsTheCamera)
{
    const float halfPi = static_cast<float>(std::acos(-1.0) / 2.0);
    struct Case
    {
        const char* name;
        bool camera;
        Vector3f at;
        Matrix3f expected;
    };
    // Height plays no part in the turn: (0, 2, 4) has no x offset, so the angle is 0. Straight
    // above, at (0, 5, 0), there is no horizontal direction at all and the rotation must stay the
    // identity.
    const Case cases[] = {
        {"no camera", false, Vector3f(1.0f, 0.0f, 0.0f), Matrix3f::IDENTITY},
        {"camera straight above", true, Vector3f(0.0f, 5.0f, 0.0f), Matrix3f::IDENTITY},
        {"camera in front", true, Vector3f(0.0f, 2.0f, 4.0f), Matrix3f::IDENTITY},
        {"camera along +x", true, Vector3f(1.0f, 0.0f, 0.0f), Matrix3f(Vector3f(0.0f, 1.0f, 0.0f), halfPi)},
    };
    for (const Case& c : cases)
    {
        Scene scene(c.camera);
        scene.Update(c.at);
        ExpectRotation(scene.billboard->world.GetRotate(), c.expected, c.name);
        // The children inherit the turned transformation.
        const Vector3f childAt = scene.child->world.GetTranslate();
        const Vector3f expectedAt = c.expected * Vector3f(0.0f, 0.0f, 1.0f);
        EXPECT_NEAR(childAt.x, expectedAt.x, 1e-6f) << c.name;
        EXPECT_NEAR(childAt.z, expectedAt.z, 1e-6f) << c.name;
    }
}

TEST_F(BillboardTest, CameraIsTakenInTheNodesModelSpace)
{
    // A billboard at (5, 0, 0) already turned by pi/2: the camera at world
    // (5, 0, -3) lies along model +x (behind in world z), a further quarter turn.
    const float halfPi = static_cast<float>(std::acos(-1.0) / 2.0);
    Scene scene(true);
    scene.billboard->local.SetTranslate(Vector3f(5.0f, 0.0f, 0.0f));
    scene.billboard->local.SetRotate(Matrix3f(Vector3f(0.0f, 1.0f, 0.0f), halfPi));
    // The camera offset goes through the same matrix as the node's own rotation, so it lies on the
    // model's x axis up to rounding. The expected angle is then pi/2 + pi/2 = pi.
    const Vector3f model = Matrix3f(Vector3f(0.0f, 1.0f, 0.0f), halfPi) * Vector3f(3.0f, 0.0f, 0.0f);
    scene.Update(Vector3f(5.0f + model.x, 0.0f, model.z));
    ExpectRotation(scene.billboard->world.GetRotate(), Matrix3f(Vector3f(0.0f, 1.0f, 0.0f), 2.0f * halfPi),
                   "turned twice");
}

TEST_F(BillboardTest, StreamsAsANodeAndFindsTheCamera)
{
    Pointer<Camera> camera(new PerspectiveCamera);
    camera->SetName("eye");
    Pointer<BillboardNode> billboard(new BillboardNode(camera.Get()));
    billboard->SetName("board");
    const StreamFormatVersion& version = StreamFormatVersion::Current();
    // Equal sizes mean the billboard adds no bytes to those of a node. The camera link is
    // therefore not stored, and the loaded copy below has a null camera although the name search
    // finds it here.
    EXPECT_EQ(billboard->GetStreamSize(version), billboard->Node::GetStreamSize(version));
    EXPECT_EQ(billboard->FindObjectNamed("eye"), camera.Get());

    const auto roots = SceneTesting::LoadRoots(SceneTesting::SaveRoots({billboard.Get()}));
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_TRUE(roots[0]->IsKindOf(BillboardNode::ClassType()));
    auto* loaded = static_cast<BillboardNode*>(roots[0].Get());
    EXPECT_EQ(loaded->GetName(), String("board"));
    EXPECT_EQ(loaded->GetCamera(), nullptr);
}

TEST_F(BillboardTest, LocatorRoundTripsNameAndPositionExactly)
{
    Pointer<Locator> locator(new Locator);
    locator->SetName("start_gate");
    // The values show up lost precision: 0.1 has no exact float form, -1e-30 would vanish under
    // any rounding to fixed decimals, and 123456.789 is already rounded to the nearest float.
    const Vector3f position(0.1f, -1e-30f, 123456.789f);
    locator->SetPosition(position);
    const StreamFormatVersion& version = StreamFormatVersion::Current();
    // The 12 bytes are three floats of 4 bytes.
    EXPECT_EQ(locator->GetStreamSize(version), locator->Object::GetStreamSize(version) + 12);
    // The stated size must match the bytes written, or the save fails.
    EXPECT_FALSE(SceneTesting::SaveRoots({locator.Get()}).empty());

    const auto roots = SceneTesting::LoadRoots(SceneTesting::SaveRoots({locator.Get()}));
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_TRUE(roots[0]->IsKindOf(Locator::ClassType()));
    auto* loaded = static_cast<Locator*>(roots[0].Get());
    EXPECT_EQ(loaded->GetName(), String("start_gate"));
    // Comparing the bytes is stricter than comparing floats: a change in the last bit fails.
    EXPECT_EQ(std::memcmp(&loaded->GetPosition(), &position, sizeof position), 0);
    EXPECT_EQ(loaded->FindObjectNamed("start_gate"), loaded);
}

} // namespace
