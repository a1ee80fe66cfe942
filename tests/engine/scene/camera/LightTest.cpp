/*
 * Checks a light's default state, the frame built from its direction, how its setters reach the
 * scene graph, and its stream record. Tests create their lights afresh on the heap under a
 * reference-counting Pointer. Several of them read world data straight after a setter, which holds
 * the light to keeping its world frame current without a separate update call. The fixture
 * installs the scene factories before each test, which the save and load step relies on.
 */
#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/scene/camera/Light.h"

#include <gtest/gtest.h>

namespace
{

using namespace Fm3;
using namespace SceneTesting;

void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

class LightTest : public ::testing::Test
{
protected:
    void SetUp() override { InstallSceneFactories(); }
};

TEST_F(LightTest, NewLightIsOnBlackAndUnattenuatedAtTheOrigin)
{
    Pointer<Light> light(new Light(Light::Point));
    EXPECT_TRUE(light->IsOn());
    EXPECT_EQ(light->GetDiffuse().r, 0.0f);
    EXPECT_EQ(light->GetAmbient().a, 1.0f);
    EXPECT_EQ(light->GetIntensity(), 1.0f);
    EXPECT_EQ(light->GetConstant(), 1.0f);
    EXPECT_EQ(light->GetLinear(), 0.0f);
    EXPECT_EQ(light->GetQuadratic(), 0.0f);
    EXPECT_FALSE(light->IsAttenuated());
    EXPECT_EQ(light->world.GetTranslate(), Vector3f(0.0f, 0.0f, 0.0f));
    EXPECT_EQ(light->GetWorldBound()->GetRadius(), 0.0f);
    EXPECT_EQ(light->GetDirection(), Vector3f(0.0f, 0.0f, -1.0f));
    EXPECT_EQ(light->GetRight(), Vector3f(1.0f, 0.0f, 0.0f));
}

TEST_F(LightTest, SetDirectionCompletesAnOrthonormalFrame)
{
    struct Case
    {
        Vector3f direction;
        Vector3f up;
        Vector3f right;
    };
    // Rows are direction, up and right, with right equal to direction cross up: (0, 0, 1) x (-1,
    // 0, 0) gives (0, -1, 0). Both directions lie along an axis, where a frame built from one
    // fixed helper vector could collapse.
    const Case cases[] = {{{0, 0, 1}, {-1, 0, 0}, {0, -1, 0}}, {{0, 1, 0}, {0, 0, -1}, {-1, 0, 0}}};
    for (const Case& c : cases)
    {
        Pointer<Light> light(new Light(Light::Spot));
        light->SetDirection(c.direction);
        ExpectNear(light->GetUp(), c.up);
        ExpectNear(light->GetRight(), c.right);
        // The world frame is current at once.
        ExpectNear(light->world.GetRotate().GetColumn(0), c.direction);
    }
}

TEST_F(LightTest, SettersUpdateTheWorldFrameAndBoundsToTheRoot)
{
    Pointer<Node> root(new Node(1, 1));
    Pointer<Light> light(new Light(Light::Point));
    root->AttachChild(light);
    root->local.SetTranslate(Vector3f(1.0f, 0.0f, 0.0f));
    root->UpdateTransformsAndBounds(0.0, true);
    // No update of the root follows this call, so the setter itself has to add the parent's
    // offset, (1, 0, 0) + (0, 4, 0) = (1, 4, 0), and carry the new bound upwards.
    light->SetLocation(Vector3f(0.0f, 4.0f, 0.0f));
    EXPECT_EQ(light->world.GetTranslate(), Vector3f(1.0f, 4.0f, 0.0f));
    // The root's bound was refreshed from the light's point bound.
    EXPECT_EQ(root->GetWorldBound()->GetCenter(), light->GetWorldBound()->GetCenter());
    EXPECT_EQ(root->GetWorldBound()->GetRadius(), 0.0f);
}

TEST_F(LightTest, RecordIs78BytesAfterTheSpatialPart)
{
    Pointer<Light> light(new Light(Light::Spot));
    // These fractions are exact in binary, so the loaded copy can be compared with EXPECT_EQ
    // instead of a tolerance.
    light->SetDiffuse(ColorRGBA(0.5f, 0.25f, 1.0f, 1.0f));
    light->SetAttenuation(2.0f, 0.5f, 0.125f);
    light->SetAttenuated(true);
    light->SetOn(false);
    light->SetAngle(0.5f);
    light->SetExponent(3.0f);
    // A light without states, lights or effects: the Spatial part is the
    // same as a node's without children.
    Pointer<Node> node(new Node(0, 0));
    const int lightRecord = static_cast<int>(RecordOf(light).size());
    const int nodeRecord = static_cast<int>(RecordOf(node).size());
    // The node adds 12 bytes and its type name is one character shorter.
    EXPECT_EQ(lightRecord - (nodeRecord - 12 + 1), 78);

    Pointer<Light> loaded = RoundTrip(light.Get());
    ASSERT_NE(loaded, nullptr);
    EXPECT_EQ(loaded->GetLightType(), Light::Spot);
    EXPECT_EQ(loaded->GetDiffuse().g, 0.25f);
    EXPECT_EQ(loaded->GetQuadratic(), 0.125f);
    EXPECT_TRUE(loaded->IsAttenuated());
    EXPECT_FALSE(loaded->IsOn());
    EXPECT_EQ(loaded->GetAngle(), 0.5f);
    EXPECT_EQ(loaded->GetExponent(), 3.0f);
}

} // namespace
