/*
 * Checks how an eco mesh merges queued parts: a test queues parts with a placement, calls Build,
 * then reads the merged arrays back and compares them with values worked out from the source part.
 * Two helper shapes feed the tests, one carrying normals, colours and texture coordinates and one
 * carrying bare positions, so that mixing them shows how gaps are filled. Later tests start from a
 * built mesh and turn it to a camera, draw it, or save and load it. Parts, and an effect of the
 * caller's own, have to be in place before Build.
 */
#include "game/terrain/eco/EcoTestSupport.h"

#include "engine/foundation/math/ColorRGBA.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/camera/PerspectiveCamera.h"
#include "engine/scene/render/NullRenderer.h"
#include "game/terrain/eco/EcoMesh.h"

#include <gtest/gtest.h>

#include <numbers>

using namespace Fm3;
using namespace EcoTesting;

namespace
{

constexpr float HalfPi = std::numbers::pi_v<float> / 2.0f;

// Compares exactly, without a tolerance: filled-in entries are expected to be plain zeros, not
// results of arithmetic.
bool IsZero(const ColorRGB& c)
{
    return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f;
}

bool IsZero(const ColorRGBA& c)
{
    return c.r == 0.0f && c.g == 0.0f && c.b == 0.0f && c.a == 0.0f;
}

// Exact as well, because a merge is expected to copy colours unchanged.
bool SameColor(const ColorRGB& a, const ColorRGB& b)
{
    return a.r == b.r && a.g == b.g && a.b == b.b;
}

// Compares component by component with an absolute tolerance, since a turn by a float quarter
// circle does not give exact zeros and ones. EXPECT rather than ASSERT lets one failure report all
// the components that differ, and the label tells which copy was wrong.
void ExpectNear(const Vector3f& expected, const Vector3f& actual, const char* what)
{
    EXPECT_NEAR(expected.x, actual.x, 1e-5f) << what;
    EXPECT_NEAR(expected.y, actual.y, 1e-5f) << what;
    EXPECT_NEAR(expected.z, actual.z, 1e-5f) << what;
}

// A triangle with normals, RGB colours and texture coordinates.
Pointer<TriMesh> FullTriangle(Texture* texture)
{
    // No texture coordinates are set in this function, so the set that the tests read comes from
    // MakeMesh. The zero-entry test relies on the first vertex having the coordinates (0, 0).
    Pointer<TriMesh> mesh = MakeMesh("full", {{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2}, texture);
    // Three different axes, so that a wrong rotation or a swapped order shows up. None is zero,
    // which lets a copied normal be told from a filled-in one; the colours below follow the same
    // rule.
    mesh->SetNormals(new Vector3fArray(3, Block<Vector3f>({{1, 0, 0}, {0, 1, 0}, {0, 0, 1}})));
    mesh->GetEffect(0)->SetColorRGBs(
        new ColorRGBArray(3, Block<ColorRGB>({{0.1f, 0.2f, 0.3f}, {0.4f, 0.5f, 0.6f}, {0.7f, 0.8f, 0.9f}})));
    return mesh;
}

// A quad with nothing but positions and indices.
Pointer<TriMesh> BareQuad()
{
    // Two triangles over the four corners, sharing the edge from 1 to 2. The quad carries no
    // effect, so a test that wants colours on it has to attach one first.
    return Pointer<TriMesh>(
        new TriMesh(new Vector3fArray(4, Block<Vector3f>({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {1, 1, 0}})),
                    new IntArray(6, Block<std::int32_t>({0, 1, 2, 1, 3, 2})), false, false));
}

// Builds a part's placement; the turn is in radians about the y axis. Rotation and scale are set
// only when they differ from 0 and 1, so a plain placement has nothing but its translation set.
Transformation Placement(const Vector3f& translation, float turn, float scale)
{
    Transformation t;
    t.SetTranslate(translation);
    if (turn != 0.0f)
        t.SetRotate(Matrix3f(Vector3f::UNIT_Y, turn));
    if (scale != 1.0f)
        t.SetUniformScale(scale);
    return t;
}

// Gives each test installed factories and a texture of its own, as the test framework makes a new
// fixture object per test.
class EcoMeshTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallEcoFactories();
        texture = new Texture;
    }

    Pointer<Texture> texture;
};

TEST_F(EcoMeshTest, BuildingWithoutPartsGivesEmptyArraysAndAPlainTextureEffect)
{
    Pointer<EcoMesh> mesh(new EcoMesh(false));
    mesh->Build();
    // Built without parts, the mesh still has vertex and index arrays, just empty ones, while
    // normals stay null. ASSERT guards the pointers because the next lines read through them.
    ASSERT_NE(mesh->GetVertices(), nullptr);
    ASSERT_NE(mesh->GetIndices(), nullptr);
    EXPECT_EQ(mesh->GetVertices()->GetQuantity(), 0);
    EXPECT_EQ(mesh->GetIndices()->GetQuantity(), 0);
    EXPECT_EQ(mesh->GetNormals(), nullptr);
    // No effect before the build: a texture effect without texture.
    ASSERT_EQ(mesh->GetEffectCount(), 1);
    Effect* effect = mesh->GetEffect(0);
    EXPECT_TRUE(effect->IsKindOf(TextureEffect::ClassType()));
    EXPECT_EQ(effect->GetTextureCount(), 0);
    EXPECT_EQ(effect->GetColorRGBs(), nullptr);
    EXPECT_EQ(effect->GetTextureCoordinateCount(), 0);
}

// Queues one mesh twice, so Build has to leave the source untouched: the expected values of both
// copies are computed from it afterwards. Source vertex (0, 0, 0) lands at (10, 0, 0) in the first
// copy and at (0, 2, 5) in the second, as turn and scale do not move the origin.
TEST_F(EcoMeshTest, PartsSharingAMeshAreCopiedWithTheirOwnPlacementAndOffset)
{
    Pointer<TriMesh> part = FullTriangle(texture);
    const Transformation first = Placement({10, 0, 0}, 0.0f, 1.0f);
    const Transformation second = Placement({0, 2, 5}, HalfPi, 2.0f);
    Pointer<EcoMesh> mesh(new EcoMesh(false));
    mesh->AddPart(part, first);
    mesh->AddPart(part, second);
    mesh->Build();

    ASSERT_EQ(mesh->GetVertices()->GetQuantity(), 6);
    const Vector3f* v = mesh->GetVertices()->GetData();
    const Vector3f* n = mesh->GetNormals()->GetData();
    const Vector3f* source = part->GetVertices()->GetData();
    for (int i = 0; i < 3; ++i)
    {
        ExpectNear(first.ApplyForward(source[i]), v[i], "first copy");
        ExpectNear(second.ApplyForward(source[i]), v[3 + i], "second copy");
        // Normals turn with the rotation alone, unscaled.
        ExpectNear(part->GetNormals()->GetData()[i], n[i], "first normal");
        ExpectNear(second.GetRotate() * part->GetNormals()->GetData()[i], n[3 + i], "second normal");
    }
    // The second copy's indices 0, 1, 2 are raised by the three vertices merged before it, giving
    // 3, 4, 5.
    const std::vector<std::int32_t> expected = {0, 1, 2, 3, 4, 5};
    ASSERT_EQ(mesh->GetIndices()->GetQuantity(), 6);
    EXPECT_EQ(std::vector<std::int32_t>(mesh->GetIndices()->GetData(), mesh->GetIndices()->GetData() + 6),
              expected);

    Effect* effect = mesh->GetEffect(0);
    ASSERT_NE(effect->GetColorRGBs(), nullptr);
    ASSERT_NE(effect->GetTextureCoordinates(0), nullptr);
    for (int i = 0; i < 6; ++i)
    {
        // The remainder leads back to the source vertex: merged vertex 4 is compared with source
        // vertex 1.
        EXPECT_TRUE(SameColor(effect->GetColorRGBs()->GetData()[i],
                              part->GetEffect(0)->GetColorRGBs()->GetData()[i % 3]));
        EXPECT_EQ(effect->GetTextureCoordinates(0)->GetData()[i],
                  part->GetEffect(0)->GetTextureCoordinates(0)->GetData()[i % 3]);
    }
    // The model bound holds every merged vertex.
    for (int i = 0; i < 6; ++i)
        EXPECT_TRUE(mesh->GetModelBound()->Contains(v[i]) ||
                    (mesh->GetModelBound()->GetCenter() - v[i]).Length() <=
                        mesh->GetModelBound()->GetRadius() * 1.0001f);

    // The parts stay queued: a second build merges them again.
    mesh->Build();
    // Still 6 and not 12: a build replaces the merged arrays instead of appending to them.
    EXPECT_EQ(mesh->GetVertices()->GetQuantity(), 6);
    EXPECT_EQ(mesh->GetPartCount(), 2);
}

// One part having an attribute is enough for the merged mesh to hold an array of it over all
// vertices. The parts lie in queue order: 0 to 3 the bare quad, 4 to 6 the triangle, 7 to 10 the
// quad with RGBA colours, 11 in all.
TEST_F(EcoMeshTest, PartsLackingAnAttributeGetZeroEntries)
{
    Pointer<EcoMesh> mesh(new EcoMesh(false));
    mesh->AddPart(BareQuad(), Transformation());
    mesh->AddPart(FullTriangle(texture), Transformation());
    Pointer<TriMesh> alpha = BareQuad();
    alpha->AttachEffect(new TextureEffect);
    alpha->GetEffect(0)->SetColorRGBAs(
        new ColorRGBAArray(4, Block<ColorRGBA>({{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}})));
    mesh->AddPart(alpha, Transformation());
    mesh->Build();

    ASSERT_EQ(mesh->GetVertices()->GetQuantity(), 11);
    const Effect* effect = mesh->GetEffect(0);
    ASSERT_NE(mesh->GetNormals(), nullptr);
    ASSERT_NE(effect->GetColorRGBs(), nullptr);
    ASSERT_NE(effect->GetColorRGBAs(), nullptr);
    ASSERT_NE(effect->GetTextureCoordinates(0), nullptr);
    for (int i = 0; i < 11; ++i)
    {
        const bool triangle = i >= 4 && i < 7;
        const bool alphaQuad = i >= 7;
        SCOPED_TRACE(i);
        // Comparing two truth values checks both directions at once: zero outside the triangle,
        // and not zero inside it.
        EXPECT_EQ(mesh->GetNormals()->GetData()[i] == Vector3f(), !triangle);
        EXPECT_EQ(IsZero(effect->GetColorRGBs()->GetData()[i]), !triangle);
        // Vertex 4 is the triangle's first corner, whose own texture coordinates are (0, 0), so it
        // reads as zero although it was copied.
        EXPECT_EQ(effect->GetTextureCoordinates(0)->GetData()[i] == Vector2f(), !triangle || i == 4);
        EXPECT_EQ(IsZero(effect->GetColorRGBAs()->GetData()[i]), !alphaQuad);
    }
}

// FaceCamera rewrites the vertices after the build, so a camera-facing mesh expects usage 1 for
// them where the other arrays have usage 2.
TEST_F(EcoMeshTest, NewArraysAreStaticExceptTheVerticesOfACameraFacingMesh)
{
    for (const bool cameraFacing : {false, true})
    {
        SCOPED_TRACE(cameraFacing);
        Pointer<EcoMesh> mesh(new EcoMesh(cameraFacing));
        mesh->AddPart(FullTriangle(texture), Transformation());
        mesh->Build();
        EXPECT_EQ(mesh->GetVertices()->GetUsage(), cameraFacing ? 1 : 2);
        EXPECT_EQ(mesh->GetIndices()->GetUsage(), 2);
        EXPECT_EQ(mesh->GetNormals()->GetUsage(), 2);
        EXPECT_EQ(mesh->GetEffect(0)->GetColorRGBs()->GetUsage(), 2);
        EXPECT_EQ(mesh->GetEffect(0)->GetTextureCoordinates(0)->GetUsage(), 2);
    }
}

TEST_F(EcoMeshTest, AnEffectGivenBeforeTheBuildReceivesTheMergedAttributes)
{
    // As the proximity grid does: the cell's texture with an empty slot.
    Pointer<EcoMesh> mesh(new EcoMesh(false));
    mesh->AttachEffect(new TextureEffect(texture, nullptr));
    mesh->AddPart(FullTriangle(texture), Transformation());
    mesh->Build();
    // Still one effect: Build fills the attached one instead of adding its own, and the given
    // texture stays in place.
    ASSERT_EQ(mesh->GetEffectCount(), 1);
    EXPECT_EQ(mesh->GetEffect(0)->GetTexture(0), texture.Get());
    ASSERT_EQ(mesh->GetEffect(0)->GetTextureCoordinateCount(), 1);
    EXPECT_NE(mesh->GetEffect(0)->GetTextureCoordinates(0), nullptr);
}

// The camera's view direction in world space as the third column of its
// world rotation.
Pointer<Camera> CameraLookingAlong(const Vector3f& direction)
{
    Pointer<Camera> camera(new PerspectiveCamera);
    Vector3f right;
    Vector3f up;
    Vector3f view = direction;
    // Completes the view direction to three perpendicular axes, working on a copy because the
    // parameter is const.
    Vector3f::GenerateOrthonormalBasis(right, up, view, false);
    // The values are passed row by row, which makes right, up and view the columns.
    Matrix3f rotation(right.x, up.x, view.x, right.y, up.y, view.y, right.z, up.z, view.z);
    // Written straight to the world transformation, as no scene update runs here to derive it.
    camera->world.SetRotate(rotation);
    return camera;
}

TEST_F(EcoMeshTest, FacingTheCameraTurnsEveryPartByTheSameAngle)
{
    // The mesh's world placement is taken out of the view direction as a
    // direction: a mesh away from the origin turns as one at the origin.
    struct Case
    {
        const char* name;
        Transformation world;
    };
    Transformation away;
    away.SetTranslate({100, 0, 100});
    Transformation turned;
    turned.SetRotate(Matrix3f(Vector3f::UNIT_Y, HalfPi));
    turned.SetTranslate({50, 0, -30});
    const Case cases[] = {
        {"at the origin", Transformation()}, {"away from the origin", away}, {"turned", turned}};

    Pointer<TriMesh> part = FullTriangle(texture);
    // This turn and scale are missing from the expected values below, so the test fails if
    // FaceCamera applies them.
    const Transformation first = Placement({3, 0, 4}, 0.7f, 2.0f);
    const Transformation second = Placement({-5, 1, 0}, 0.0f, 1.0f);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Pointer<EcoMesh> mesh(new EcoMesh(true));
        mesh->AddPart(part, first);
        mesh->AddPart(part, second);
        mesh->Build();
        mesh->world = c.world;
        // (1, 0, 0) in the mesh's model space.
        const Vector3f view =
            c.world.IsIdentity() ? Vector3f::UNIT_X : c.world.GetRotate() * Vector3f::UNIT_X;
        // The camera's direction is turned along with the mesh, so undoing the world rotation
        // gives (1, 0, 0) in all three cases and the same vertices are expected each time.
        Pointer<Camera> camera = CameraLookingAlong(view);
        mesh->FaceCamera(camera);

        // Turned by pi/2 about y: +z goes along +x; rotation and scale of
        // the placements are not applied.
        const Vector3f* v = mesh->GetVertices()->GetData();
        const Vector3f* m = part->GetVertices()->GetData();
        for (int i = 0; i < 3; ++i)
        {
            // Corner (0, 0, 1) turns to (1, 0, 0), then moves to (4, 0, 4) in the first part and
            // to (-4, 1, 0) in the second.
            ExpectNear(Vector3f(m[i].z, m[i].y, -m[i].x) + first.GetTranslate(), v[i], "first part");
            ExpectNear(Vector3f(m[i].z, m[i].y, -m[i].x) + second.GetTranslate(), v[3 + i], "second part");
        }
    }
}

TEST_F(EcoMeshTest, DrawingTurnsOnlyACameraFacingMeshTowardsTheRenderersCamera)
{
    NullRenderer renderer(nullptr);
    Pointer<Camera> camera = CameraLookingAlong(Vector3f::UNIT_X);
    renderer.SetCamera(camera);
    Pointer<TriMesh> part = FullTriangle(texture);
    for (const bool cameraFacing : {false, true})
    {
        SCOPED_TRACE(cameraFacing);
        Pointer<EcoMesh> mesh(new EcoMesh(cameraFacing));
        mesh->AddPart(part, Transformation());
        mesh->Build();
        // FaceCamera is not called by the test; Draw has to do the turning with the camera set on
        // the renderer. Corner 2 is checked because corner 0 lies at the origin, where a turn
        // would not show.
        mesh->Draw(&renderer, false);
        // The part's (0, 0, 1) corner turns to (1, 0, 0).
        ExpectNear(cameraFacing ? Vector3f(1, 0, 0) : Vector3f(0, 0, 1), mesh->GetVertices()->GetData()[2],
                   "third corner");
    }
}

} // namespace

namespace
{

TEST_F(EcoMeshTest, OnlyTheMergedGeometryIsStreamed)
{
    // Registered before the round trip, as the loaded root has to come back as an EcoMesh.
    EcoMesh::InitializeFactory();
    Pointer<EcoMesh> mesh(new EcoMesh(true));
    mesh->SetName("merged");
    mesh->AddPart(FullTriangle(texture), Placement({1, 2, 3}, 0.0f, 1.0f));
    mesh->Build();
    // Travelling inside the mesh's own stream.
    mesh->GetVertices()->SetUsage(0);
    mesh->GetIndices()->SetUsage(0);
    mesh->GetNormals()->SetUsage(0);
    mesh->GetEffect(0)->GetColorRGBs()->SetUsage(0);
    mesh->GetEffect(0)->GetTextureCoordinates(0)->SetUsage(0);
    const StreamFormatVersion& version = StreamFormatVersion::Current();
    // The qualified call bypasses the override, so equal sizes mean that the eco mesh adds nothing
    // of its own to the stream.
    EXPECT_EQ(mesh->GetStreamSize(version), mesh->TriMesh::GetStreamSize(version));
    const auto roots = SceneTesting::LoadRoots(SceneTesting::SaveRoots({mesh.Get()}));
    ASSERT_EQ(roots.size(), 1u);
    ASSERT_TRUE(roots[0]->IsKindOf(EcoMesh::ClassType()));
    // The cast holds because the type was asserted just above.
    auto* loaded = static_cast<EcoMesh*>(roots[0].Get());
    EXPECT_EQ(loaded->GetPartCount(), 0);
    // The mesh was created as camera-facing and with one part queued; neither survives loading.
    EXPECT_FALSE(loaded->IsCameraFacing());
    ASSERT_NE(loaded->GetVertices(), nullptr);
    EXPECT_EQ(loaded->GetVertices()->GetQuantity(), 3);
    // Source vertex (1, 0, 0) moved by (1, 2, 3): the placement is already part of the streamed
    // positions.
    EXPECT_EQ(loaded->GetVertices()->GetData()[1], Vector3f(2, 2, 3));
}

} // namespace
