#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/scene/bounds/SphereBV.h"
#include "engine/scene/camera/ParallelCamera.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/graph/Node.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace
{

using namespace Fm3;
using namespace SceneTesting;

constexpr std::uint32_t AllPlanes = 0xFFFFFFFFu;

bool Culls(Camera& camera, const Vector3f& center, float radius)
{
    SphereBV bound;
    bound.SetCenter(center);
    bound.SetRadius(radius);
    camera.SetActivePlanes(AllPlanes);
    return camera.IsCulled(&bound);
}

// The camera record with its plane count set to count: planes are cut off or
// copies of the last plane added.
std::string WithPlaneCount(Camera* camera, int count)
{
    std::string bytes = SaveRoots({camera});
    const std::string record = RecordOf(camera);
    const std::size_t at = bytes.find(record);
    const std::size_t planesAt = at + record.size() - 16 * 6;
    const std::size_t countAt = planesAt - 4;
    WriteAt<std::int32_t>(bytes, countAt, count);
    if (count < 6)
        bytes.erase(planesAt + 16 * count, 16 * (6 - count));
    for (int i = 6; i < count; ++i)
        bytes.insert(planesAt + 16 * 6, bytes.substr(planesAt + 16 * 5, 16));
    return bytes;
}

class CameraTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallSceneFactories();
        PerspectiveCamera::InitializeFactory();
        ParallelCamera::InitializeFactory();
        camera = new PerspectiveCamera;
        camera->UpdateTransformsAndBounds(0.0, true);
    }

    Pointer<PerspectiveCamera> camera;
};

TEST_F(CameraTest, DefaultPerspectiveCameraCullsAgainstItsSixPlanes)
{
    struct Case
    {
        Vector3f center;
        float radius;
        bool culled;
    };
    const Case cases[] = {
        {{0, 0, 5}, 1.0f, true},      // behind the camera
        {{0, 0, -1.5f}, 1.0f, false}, // in front, crossing the near plane
        {{0, 0, -3}, 0.5f, true},     // beyond the far plane
        {{0, 0, -2.2f}, 0.5f, false}, // crossing the far plane
        {{3, 0, -1.5f}, 0.5f, true},  // right of the right plane
        {{0, -3, -1.5f}, 0.5f, true}, // below the bottom plane
    };
    for (const Case& c : cases)
        EXPECT_EQ(Culls(*camera, c.center, c.radius), c.culled)
            << c.center.x << " " << c.center.y << " " << c.center.z;

    // A bound fully inside every plane switches them all off.
    EXPECT_FALSE(Culls(*camera, Vector3f(0.0f, 0.0f, -1.5f), 0.1f));
    EXPECT_EQ(camera->GetActivePlanes(), AllPlanes & ~0x3Fu);
    // One crossing the near plane keeps that plane on.
    EXPECT_FALSE(Culls(*camera, Vector3f(0.0f, 0.0f, -1.0f), 0.1f));
    EXPECT_EQ(camera->GetActivePlanes(), AllPlanes & ~0x2Fu);
}

TEST_F(CameraTest, PlanesFollowANewLocationAfterTheNextWorldUpdate)
{
    const float nearBefore = camera->GetPlane(Camera::NearPlane).constant;
    camera->SetLocation(Vector3f(0.0f, 0.0f, 10.0f));
    EXPECT_EQ(camera->GetPlane(Camera::NearPlane).constant, nearBefore);
    EXPECT_TRUE(Culls(*camera, Vector3f(0.0f, 0.0f, 8.5f), 0.5f));
    camera->UpdateTransformsAndBounds(0.0, true);
    EXPECT_FALSE(Culls(*camera, Vector3f(0.0f, 0.0f, 8.5f), 0.5f));
    EXPECT_EQ(camera->GetWorldBound()->GetRadius(), 0.0f);

    Matrix4f view;
    camera->GetViewMatrix(view);
    // The location maps to the origin and the view direction to -Z.
    EXPECT_EQ(view(2, 2), -1.0f);
    EXPECT_EQ(view(2, 3), 10.0f);
    EXPECT_EQ(view(0, 3), 0.0f);
    EXPECT_EQ(view(3, 3), 1.0f);
}

TEST_F(CameraTest, ViewportValuesAreClamped)
{
    camera->SetViewport(-0.2f, 1.5f, 0.5f, 0.5f);
    float left, right, top, bottom;
    camera->GetViewport(left, right, top, bottom);
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 1.0f);
    EXPECT_EQ(top, 0.5f);
    EXPECT_EQ(bottom, 0.5f);
}

TEST_F(CameraTest, PointsAreCulledWhenAllLieOutsideOnePlane)
{
    const Vector3f behindNearOnly[2] = {{0, 0, -0.5f}, {0.1f, 0, -0.6f}};
    EXPECT_TRUE(camera->ArePointsCulled(2, behindNearOnly, false));
    EXPECT_FALSE(camera->ArePointsCulled(2, behindNearOnly, true));
    const Vector3f spread[2] = {{0, 0, -1.5f}, {0, 0, 10}};
    EXPECT_FALSE(camera->ArePointsCulled(2, spread, false));
    EXPECT_TRUE(camera->ArePointsCulled(0, nullptr, true));
    // The mask is not consulted.
    camera->SetActivePlanes(0);
    EXPECT_TRUE(camera->ArePointsCulled(2, behindNearOnly, false));
}

TEST_F(CameraTest, RecordsHoldSixToThirtyTwoPlanes)
{
    camera->SetName("eye");
    camera->SetViewport(0.25f, 0.75f, 1.0f, 0.0f);
    camera->SetFrustum(-1.0f, 1.0f, -0.75f, 0.75f, 0.5f, 100.0f);
    Pointer<PerspectiveCamera> loaded = RoundTrip(camera.Get());
    ASSERT_NE(loaded, nullptr);
    float f[6];
    loaded->GetFrustum(f[0], f[1], f[2], f[3], f[4], f[5]);
    EXPECT_EQ(f[0], -1.0f);
    EXPECT_EQ(f[5], 100.0f);
    float left, right, top, bottom;
    loaded->GetViewport(left, right, top, bottom);
    EXPECT_EQ(left, 0.25f);
    EXPECT_EQ(loaded->GetPlane(Camera::FarPlane).constant, camera->GetPlane(Camera::FarPlane).constant);

    // Ten floats, the plane count and six planes after the Spatial part,
    // which is a childless node's less the node's own 12 bytes and the
    // difference in length of the type names.
    Pointer<Node> node(new Node(0, 0));
    node->SetName("eye");
    const int typeNames =
        static_cast<int>(std::string("Fm3.PerspectiveCamera").size() - std::string("Fm3.Node").size());
    EXPECT_EQ(static_cast<int>(RecordOf(camera).size()) -
                  (static_cast<int>(RecordOf(node).size()) - 12 + typeNames),
              44 + 96);
    // The near distance leads, the viewport follows the six distances.
    const std::string record = RecordOf(camera);
    const std::size_t ownPart = record.size() - 140;
    EXPECT_EQ(ReadAt<float>(record, ownPart), 0.5f);
    EXPECT_EQ(ReadAt<float>(record, ownPart + 4), 100.0f);
    EXPECT_EQ(ReadAt<float>(record, ownPart + 8), -0.75f);
    EXPECT_EQ(ReadAt<float>(record, ownPart + 16), -1.0f);
    EXPECT_EQ(ReadAt<float>(record, ownPart + 24), 0.25f);
    EXPECT_EQ(ReadAt<std::int32_t>(record, ownPart + 40), 6);

    // PopPlane never removes the frustum's six.
    loaded->PopPlane();
    EXPECT_EQ(loaded->GetPlaneQuantity(), 6);

    struct Case
    {
        int planes;
        bool loads;
    };
    for (const Case& c : {Case{5, false}, Case{8, true}, Case{32, true}, Case{33, false}, Case{-1, false}})
    {
        std::vector<Pointer<Object>> roots = LoadRoots(WithPlaneCount(camera, c.planes));
        ASSERT_EQ(roots.size(), c.loads ? 1u : 0u) << c.planes;
        if (!c.loads)
            continue;
        auto* extended = static_cast<Camera*>(roots[0].Get());
        EXPECT_EQ(extended->GetPlaneQuantity(), c.planes);
        EXPECT_EQ(extended->GetStreamSize(StreamFormatVersion::Current()) -
                      camera->GetStreamSize(StreamFormatVersion::Current()),
                  16 * (c.planes - 6));
        extended->PopPlane();
        EXPECT_EQ(extended->GetPlaneQuantity(), c.planes - 1);
    }
}

TEST_F(CameraTest, ParallelCameraCullsAgainstABox)
{
    Pointer<ParallelCamera> box(new ParallelCamera);
    box->SetLocation(Vector3f(5.0f, 0.0f, 0.0f));
    box->UpdateTransformsAndBounds(0.0, true);
    EXPECT_FALSE(Culls(*box, Vector3f(5.0f, 0.0f, -1.5f), 0.1f));
    EXPECT_EQ(box->GetActivePlanes(), AllPlanes & ~0x3Fu);
    EXPECT_TRUE(Culls(*box, Vector3f(5.7f, 0.0f, -1.5f), 0.1f));
    EXPECT_TRUE(Culls(*box, Vector3f(5.0f, 0.0f, -2.5f), 0.1f));
    // Changing the frustum leaves the planes until the frame changes.
    box->SetFrustum(-2.0f, 2.0f, -2.0f, 2.0f, 1.0f, 2.0f);
    EXPECT_TRUE(Culls(*box, Vector3f(5.7f, 0.0f, -1.5f), 0.1f));
    box->SetLocation(Vector3f(5.0f, 0.0f, 0.0f));
    EXPECT_FALSE(Culls(*box, Vector3f(5.7f, 0.0f, -1.5f), 0.1f));
}

} // namespace
