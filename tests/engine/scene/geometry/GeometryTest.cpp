/*
 * Checks the geometry classes: normal generation, picking, bounds, line types, streaming and
 * drawing. Small helpers build vertex and index arrays from plain lists, and most tests construct
 * a mesh from them and compare its results with values worked out by hand. Picking needs
 * UpdateTransformsAndBounds first, because it works with the world transformation and world bound.
 * The streaming tests save to a string, sometimes alter bytes in it, and load it again. Drawing is
 * observed through the names of the calls a recording renderer collects.
 */
#include "engine/foundation/core/SystemCalls.h"
#include "engine/scene/RecordingRenderer.h"
#include "engine/scene/SceneStreamSupport.h"
#include "engine/scene/SceneTestSupport.h"

#include "engine/foundation/codec/RandomGenerator.h"
#include "engine/foundation/geometry/Ray.h"
#include "engine/scene/buffers/ColorRGBAArray.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/effect/VertexColorEffect.h"
#include "engine/scene/geometry/LineBatch.h"
#include "engine/scene/geometry/Polyline.h"
#include "engine/scene/geometry/Polypoint.h"
#include "engine/scene/geometry/ScreenPolygon.h"
#include "engine/scene/geometry/TriMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace
{

using namespace Fm3;
using namespace SceneTesting;

// Copies the points into raw storage from SystemCalls::Allocate and hands the block to the array
// without freeing it here. The storage holds no objects yet, hence the placement new for each
// element.
Pointer<Vector3fArray> MakeVertices(const std::vector<Vector3f>& points, int usage = 1)
{
    auto* block = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(Vector3f) * points.size()));
    for (std::size_t i = 0; i < points.size(); ++i)
        new (block + i) Vector3f(points[i]);
    return Pointer<Vector3fArray>(new Vector3fArray(static_cast<int>(points.size()), block, usage));
}

// Works like MakeVertices, but plain integers can be assigned into the raw block without
// constructing them.
Pointer<IntArray> MakeIndices(const std::vector<int>& values, int usage = 1)
{
    auto* block = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(std::int32_t) * values.size()));
    for (std::size_t i = 0; i < values.size(); ++i)
        block[i] = values[i];
    return Pointer<IntArray>(new IntArray(static_cast<int>(values.size()), block, usage));
}

// Compares each component with an absolute tolerance of 1e-6, which suits values around one. Exact
// results are compared with EXPECT_EQ instead.
void ExpectNear(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-6f);
    EXPECT_NEAR(actual.y, expected.y, 1e-6f);
    EXPECT_NEAR(actual.z, expected.z, 1e-6f);
}

// A unit cube of 24 vertices, four per face, each face with its own copies,
// wound so that the face normals point outwards.
Pointer<TriMesh> MakeCube()
{
    std::vector<Vector3f> points;
    std::vector<int> indices;
    for (int axis = 0; axis < 3; ++axis)
    {
        for (int sign = -1; sign <= 1; sign += 2)
        {
            // Taking the other two axes in cyclic order keeps u x v equal to the axis. For axis 1
            // (y), u is z and v is x, and z x x = y. On the negative side the same corners would
            // face inwards, so the two triangles there are wound the other way.
            const int u = (axis + 1) % 3;
            const int v = (axis + 2) % 3;
            const int base = static_cast<int>(points.size());
            const float corners[4][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}};
            for (const auto& c : corners)
            {
                float p[3];
                p[axis] = static_cast<float>(sign);
                p[u] = c[0];
                p[v] = c[1];
                points.emplace_back(p[0], p[1], p[2]);
            }
            // (u x v) = axis: counter-clockwise seen from outside on the + side.
            if (sign > 0)
                indices.insert(indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
            else
                indices.insert(indices.end(), {base, base + 2, base + 1, base, base + 3, base + 2});
        }
    }
    // The first flag asks for normals at construction. Meshes built here with false start without
    // any.
    return Pointer<TriMesh>(new TriMesh(MakeVertices(points), MakeIndices(indices), true, false));
}

class GeometryTest : public ::testing::Test
{
protected:
    // Registers the classes that the round trips and altered streams have to create by type,
    // before each test.
    void SetUp() override
    {
        InstallSceneFactories();
        TriMesh::InitializeFactory();
        Polyline::InitializeFactory();
        Polypoint::InitializeFactory();
        LineBatch::InitializeFactory();
        ScreenPolygon::InitializeFactory();
        Vector3fArray::InitializeFactory();
        IntArray::InitializeFactory();
        ColorRGBAArray::InitializeFactory();
        VertexColorEffect::InitializeFactory();
    }
};

// Each corner exists three times, once per face, and all three copies must get the same summed
// unit normal. Each face counts once, however many of its triangles touch the corner: at (1, 1,
// -1) the -z face has two triangles and the +x and +y faces one each, yet the components come out
// equal in size.
TEST_F(GeometryTest, CubeCornersGetTheSumOfTheirThreeFaceNormals)
{
    Pointer<TriMesh> cube = MakeCube();
    ASSERT_NE(cube->GetNormals(), nullptr);
    ASSERT_EQ(cube->GetNormals()->GetQuantity(), 24);
    const float s = 1.0f / std::sqrt(3.0f);
    for (int i = 0; i < 24; ++i)
    {
        const Vector3f& p = cube->GetVertices()->GetData()[i];
        ExpectNear(cube->GetNormals()->GetData()[i], Vector3f(p.x * s, p.y * s, p.z * s));
    }
    EXPECT_EQ(cube->GetModelBound()->GetCenter(), Vector3f(0.0f, 0.0f, 0.0f));
}

// The first triangle has the edges (2, 0, 0) and (2, 0, -2), whose cross product is (0, 4, 0), so
// the strip faces up. The fifth vertex belongs to no triangle and must get an exact zero, not the
// NaN that dividing by a zero length would give.
TEST_F(GeometryTest, FlatStripGetsTheFaceNormalAndUnusedVerticesZero)
{
    Pointer<TriMesh> strip(
        new TriMesh(MakeVertices({{0, 0, 0}, {2, 0, 0}, {2, 0, -2}, {0, 0, -2}, {5, 5, 5}}),
                    MakeIndices({0, 1, 2, 0, 2, 3}), true, false));
    for (int i = 0; i < 4; ++i)
        ExpectNear(strip->GetNormals()->GetData()[i], Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(strip->GetNormals()->GetData()[4], Vector3f(0.0f, 0.0f, 0.0f));
}

TEST_F(GeometryTest, GenerateNormalsKeepsNormalsOfTheWantedUsage)
{
    Pointer<TriMesh> mesh(
        new TriMesh(MakeVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), MakeIndices({0, 1, 2}), false, false));
    EXPECT_EQ(mesh->GetNormals(), nullptr);

    struct Step
    {
        bool device;
        bool replaced;
        int usage;
    };
    // Device normals are kept for device; any other usage is kept otherwise.
    const Step steps[] = {
        {true, true, 2}, {true, false, 2}, {false, true, 1}, {false, false, 1}, {true, true, 2}};
    for (const Step& step : steps)
    {
        Vector3fArray* before = mesh->GetNormals();
        mesh->GenerateNormals(step.device);
        EXPECT_EQ(mesh->GetNormals() != before, step.replaced);
        ASSERT_NE(mesh->GetNormals(), nullptr);
        EXPECT_EQ(mesh->GetNormals()->GetUsage(), step.usage);
        ExpectNear(mesh->GetNormals()->GetData()[1], Vector3f(0.0f, 0.0f, 1.0f));
    }
    // These normals are all zero and so wrong for the triangle, yet they are kept: the usage
    // decides, not the contents.
    mesh->SetNormals(MakeVertices({{0, 0, 0}, {0, 0, 0}, {0, 0, 0}}, 0));
    Vector3fArray* usageZero = mesh->GetNormals();
    mesh->GenerateNormals(false);
    EXPECT_EQ(mesh->GetNormals(), usageZero);
    EXPECT_EQ(usageZero->GetUsage(), 0);
}

TEST_F(GeometryTest, GridNormalsMatchThePairwiseNormalsBitForBit)
{
    // Clustered positions (many within the sharing distance, some on cell
    // borders), a few far away, a NaN and an infinity.
    RandomGenerator random(1234);
    std::vector<Vector3f> points;
    for (int i = 0; i < 600; ++i)
    {
        // The x values form 40 clusters 0.01 apart, each spread over up to 0.004, and z takes the
        // three values 0, 0.0099 and 0.0198. Neighbouring clusters therefore come close to one
        // another.
        const float base = static_cast<float>(i % 40) * 0.01f;
        points.emplace_back(base + 0.004f * static_cast<float>(random.NextUnit()),
                            0.02f * static_cast<float>(random.NextUnit()),
                            static_cast<float>(i % 3) * 0.0099f);
    }
    // Two equal points at a huge distance must still share their normals.
    points.emplace_back(1.0e30f, 0.0f, 0.0f);
    points.emplace_back(1.0e30f, 0.0f, 0.0f);
    // A NaN compares false with everything, and infinity minus itself is NaN, so distance tests
    // give unusual answers for these two points. Both methods must treat them alike.
    points.emplace_back(std::nanf(""), 0.0f, 0.0f);
    points.emplace_back(INFINITY, 0.0f, 0.0f);
    std::vector<int> indices;
    const int n = static_cast<int>(points.size());
    for (int t = 0; t < 700; ++t)
    {
        // A random value just below 1 can round up to 1.0f and give the index n, which the
        // remainder wraps to 0. With 600 + 4 points, n is 604.
        indices.push_back(static_cast<int>(static_cast<float>(random.NextUnit()) * n) % n);
        indices.push_back(static_cast<int>(static_cast<float>(random.NextUnit()) * n) % n);
        indices.push_back(static_cast<int>(static_cast<float>(random.NextUnit()) * n) % n);
    }
    std::vector<Vector3f> pairs(points.size()), grid(points.size());
    TriMesh::ComputeNormalsByPairs(n, points.data(), static_cast<int>(indices.size()), indices.data(),
                                   pairs.data());
    TriMesh::ComputeNormalsByGrid(n, points.data(), static_cast<int>(indices.size()), indices.data(),
                                  grid.data());
    int shared = 0;
    for (int i = 0; i < n; ++i)
    {
        // Comparing bytes also matches equal NaN patterns, which == would reject, and tells -0
        // from +0, which == would not.
        EXPECT_EQ(std::memcmp(&pairs[i], &grid[i], sizeof(Vector3f)), 0) << i;
        shared += pairs[i] != Vector3f() ? 1 : 0;
    }
    // Guards against a hollow match in which both methods leave nearly all normals at zero.
    EXPECT_GT(shared, 500);
}

TEST_F(GeometryTest, PickReportsEveryHitTriangleInOrder)
{
    // Two parallel triangles one behind the other, moved by the world
    // transformation; the ray passes through both.
    Pointer<TriMesh> mesh(
        new TriMesh(MakeVertices({{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {0, 0, -3}, {2, 0, -3}, {0, 2, -3}}),
                    MakeIndices({0, 1, 2, 3, 4, 5}), false, false));
    // Scaling comes before the translation, so the first triangle lies at (10, 0, 0), (14, 0, 0),
    // (10, 4, 0) and the second is the same at z = -6.
    mesh->local.SetTranslate(Vector3f(10.0f, 0.0f, 0.0f));
    mesh->local.SetUniformScale(2.0f);
    mesh->UpdateTransformsAndBounds(0.0, true);

    // Starting at z = 5, the ray meets the triangles at t = 5 and t = 11. Both hits lie at x = 11,
    // y = 1, which gives the weights b0 = 0.5, b1 = 0.25 and b2 = 0.25.
    const Ray ray(Vector3f(11.0f, 1.0f, 5.0f), Vector3f(0.0f, 0.0f, -1.0f));
    Array<PickRecord*> results(4, 4);
    mesh->DoPick(ray, results);
    ASSERT_EQ(results.GetQuantity(), 2);
    for (int i = 0; i < 2; ++i)
    {
        auto* record = static_cast<TriMesh::PickRecord*>(results[i]);
        EXPECT_EQ(record->intersected, mesh.Get());
        EXPECT_EQ(record->triangle, i);
        Vector3f world[3];
        mesh->GetWorldTriangle(i, world);
        // The hit point is computed twice, from the weights and from the ray distance. Agreement
        // shows that t and the weights refer to the same world space triangle.
        const Vector3f fromWeights = record->b0 * world[0] + record->b1 * world[1] + record->b2 * world[2];
        const Vector3f fromRay = ray.origin + record->t * ray.direction;
        ExpectNear(fromWeights, fromRay);
        EXPECT_NEAR(record->b0 + record->b1 + record->b2, 1.0f, 1e-6f);
    }
    EXPECT_LT(results[0]->t, results[1]->t);
    // The array holds plain pointers, so the records are deleted by hand. The list is then
    // emptied, so that the next pick counts from zero and no dangling pointers remain.
    for (int i = 0; i < results.GetQuantity(); ++i)
        delete results[i];
    results.RemoveAll();

    // A bound the ray misses stops the pick before any triangle is tested,
    // even though the ray would hit them.
    mesh->GetWorldBound()->SetCenter(Vector3f(100.0f, 100.0f, 100.0f));
    mesh->DoPick(ray, results);
    EXPECT_EQ(results.GetQuantity(), 0);
}

// The flag that marks the world bound as current must not stop the update here. The model centre
// has z = 0, so the world centre must end up at z = 7.
TEST_F(GeometryTest, WorldBoundFollowsModelBoundEvenWhenMarkedCurrent)
{
    Pointer<TriMesh> mesh(
        new TriMesh(MakeVertices({{-1, 0, 0}, {1, 0, 0}, {0, 1, 0}}), MakeIndices({0, 1, 2}), false, false));
    mesh->worldBoundIsCurrent = true;
    mesh->local.SetTranslate(Vector3f(0.0f, 0.0f, 7.0f));
    mesh->UpdateTransformsAndBounds(0.0, true);
    EXPECT_EQ(mesh->GetWorldBound()->GetCenter().z, mesh->GetModelBound()->GetCenter().z + 7.0f);
}

TEST_F(GeometryTest, LineTypesFollowTheirFlagsAndModes)
{
    struct Case
    {
        bool closed;
        bool contiguous;
        int type;
    };
    // The closed flag matters only for contiguous lines: separate segments give type 1 either way,
    // while a contiguous line gives 2 when open and 3 when closed.
    for (const Case& c :
         {Case{false, false, 1}, Case{true, false, 1}, Case{false, true, 2}, Case{true, true, 3}})
    {
        Pointer<Polyline> line(
            new Polyline(MakeVertices({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}), c.closed, c.contiguous));
        EXPECT_EQ(line->GetGeometryType(), c.type);
        EXPECT_EQ(line->GetActiveQuantity(), 3);
        // The constructor is given no indices. The line numbers its vertices itself, so the third
        // index is 2.
        EXPECT_EQ(line->GetIndices()->GetData()[2], 2);
        Pointer<Polyline> loaded = RoundTrip(line.Get());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetGeometryType(), c.type);
        EXPECT_EQ(loaded->GetStreamSize(StreamFormatVersion::Current()),
                  line->GetStreamSize(StreamFormatVersion::Current()));
    }

    // Modes 1 and 2 load as geometry types 2 and 3, that is mode + 1. Mode 7 is out of range and
    // must fall back to type 1 instead of failing the load.
    for (int mode : {1, 2, 7})
    {
        Pointer<LineBatch> batch(new LineBatch);
        EXPECT_EQ(batch->GetGeometryType(), 1);
        EXPECT_EQ(batch->GetActiveEffect(), batch->GetColorEffect());
        batch->SetLineColor(ColorRGB(1.0f, 0.0f, 0.0f));
        EXPECT_TRUE(batch->AddVertex(Vector3f(1.0f, 2.0f, 3.0f)));
        std::string bytes = SaveRoots({batch});
        // The mode is the last field of the record.
        const std::string record = RecordOf(batch);
        const std::size_t at = bytes.find(record);
        ASSERT_NE(at, std::string::npos);
        // Overwrites the final four bytes of the batch's record inside the whole stream, leaving
        // its length unchanged.
        WriteAt<std::int32_t>(bytes, at + record.size() - 4, mode);
        std::vector<Pointer<Object>> roots = LoadRoots(bytes);
        ASSERT_EQ(roots.size(), 1u);
        auto* loaded = static_cast<LineBatch*>(roots[0].Get());
        EXPECT_EQ(loaded->GetGeometryType(), mode == 7 ? 1 : mode + 1);
        EXPECT_EQ(loaded->GetUsedCount(), 1);
        // It draws and adds colours with the effect it was saved with.
        EXPECT_EQ(loaded->GetColorEffect(), loaded->GetActiveEffect());
        // The loaded batch must have an effect object of its own and not share the one of the
        // batch that was saved.
        EXPECT_NE(loaded->GetColorEffect(), batch->GetColorEffect());
    }
}

TEST_F(GeometryTest, ScreenPolygonSavesOnlyItsPoints)
{
    const Vector2f points[4] = {{0, 0}, {10, 0}, {10, 5}, {0, 5}};
    Pointer<ScreenPolygon> polygon(new ScreenPolygon);
    polygon->SetScreenPoints(4, points);
    polygon->SetScreenFlag(true);
    polygon->local.SetTranslate(Vector3f(3.0f, 3.0f, 3.0f));
    EXPECT_EQ(polygon->GetTriangleQuantity(), 2);

    // SceneObject part: type name, id, empty name, no controllers.
    const int sceneObjectPart = 4 + 17 + 4 + 4 + 4;
    const std::string record = RecordOf(polygon);
    // The record takes 33 bytes of base part, 4 for the count, 4 * 8 for the points and 1 for the
    // flag, 70 in all.
    ASSERT_EQ(static_cast<int>(record.size()), sceneObjectPart + 4 + 8 * 4 + 1);
    EXPECT_EQ(ReadAt<std::int32_t>(record, sceneObjectPart), 4);
    // Skipping the count and two points of 8 bytes leads to offset 53, the x of the third point,
    // which is 10.
    EXPECT_EQ(ReadAt<float>(record, sceneObjectPart + 4 + 8 * 2), 10.0f);

    Pointer<ScreenPolygon> loaded = RoundTrip(polygon.Get());
    ASSERT_NE(loaded, nullptr);
    ASSERT_EQ(loaded->GetPointCount(), 4);
    EXPECT_EQ(loaded->GetScreenPoints()[3].y, 5.0f);
    EXPECT_TRUE(loaded->GetScreenFlag());
    EXPECT_EQ(loaded->GetVertexQuantity(), 4);
    EXPECT_TRUE(loaded->local.IsIdentity()); // no transformation saved
}

TEST_F(GeometryTest, IndexNamingNoVertexIsDroppedWhenLinked)
{
    // With three vertices, 2 is the last valid index, 3 is one past the end and -1 lies below the
    // range. For the two bad values the loaded mesh must have no index array at all.
    for (int bad : {2, 3, -1})
    {
        // Usage 0: the arrays are saved with the mesh.
        Pointer<TriMesh> mesh(new TriMesh(MakeVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, 0),
                                          MakeIndices({0, 1, bad}, 0), false, false));
        Pointer<TriMesh> loaded = RoundTrip(mesh.Get());
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->GetIndices() != nullptr, bad == 2) << bad;
        Array<PickRecord*> results(1, 1);
        loaded->UpdateTransformsAndBounds(0.0, true);
        // The ray passes through (0.2, 0.2), well inside the triangle, so only the missing indices
        // can explain an empty result. Picking such a mesh must simply find nothing.
        loaded->DoPick(Ray(Vector3f(0.2f, 0.2f, 1.0f), Vector3f(0.0f, 0.0f, -1.0f)), results);
        EXPECT_EQ(results.GetQuantity(), bad == 2 ? 1 : 0);
        for (int i = 0; i < results.GetQuantity(); ++i)
            delete results[i];
    }
}

TEST_F(GeometryTest, DrawGoesThroughTheActiveEffectOrDrawPrimitive)
{
    RecordingRenderer renderer;
    Pointer<TriMesh> mesh(
        new TriMesh(MakeVertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}), MakeIndices({0, 1, 2}), true, false));
    // This mesh was given no effect, so its draw shows the plain sequence. It was built with
    // normals, which is why they are enabled.
    mesh->Draw(&renderer, false);
    const std::vector<std::string> plain = renderer.calls;
    ASSERT_FALSE(plain.empty());
    EXPECT_NE(std::find(plain.begin(), plain.end(), "EnableNormals()"), plain.end());
    EXPECT_NE(std::find(plain.begin(), plain.end(), "DrawElements()"), plain.end());

    // The line batch's colour effect adds its colours to the same sequence.
    renderer.calls.clear();
    Pointer<LineBatch> batch(new LineBatch);
    // A batch has a colour effect from construction but no normals, so colours must appear among
    // the calls and normals must not.
    batch->Draw(&renderer, false);
    EXPECT_NE(std::find(renderer.calls.begin(), renderer.calls.end(), "EnableColorRGBAs()"),
              renderer.calls.end());
    EXPECT_EQ(std::find(renderer.calls.begin(), renderer.calls.end(), "EnableNormals()"),
              renderer.calls.end());
}

} // namespace
