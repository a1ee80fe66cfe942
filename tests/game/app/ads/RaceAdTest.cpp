/*
 * Tests how a RaceAd finds the triangles that show its part of a texture and turns them into world
 * rectangles. The first part builds small meshes on a known tilted plane, so that each expected
 * corner can be computed from its texture coordinate and compared with the ad's. The scene's
 * transforms are updated before an ad is constructed, since construction searches the scene,
 * writes the statistics lines and makes the rectangles. The later tests exercise the polygons
 * below it: the rule for merging two of them, then the indexed grouping against a slow reference
 * on a shuffled mesh.
 */
#include "game/app/ads/RaceAd.h"

#include "RaceAdTesting.h"

#include "engine/effects/lod/SwitchNode.h"
#include "engine/scene/bounds/BoxBV.h"
#include "engine/scene/graph/Node.h"
#include "game/app/ads/AdPolygon.h"
#include "game/app/ads/AdPolygonSet.h"
#include "game/app/ads/AdRectangle.h"
#include "game/terrain/sliced/SlicedMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

using Fm3::Pointer;
using Fm3::Vector2f;
using Fm3::Vector3f;

namespace RaceAdTests
{

// The ad's part of the texture: (u0, v0, u1, v1).
const float AdRect[4] = {0.25f, 0.25f, 0.75f, 0.75f};

// Every generated mesh lies on one tilted plane: the point of texture
// coordinate (u, v) is Origin + u A + v B (before the mesh's translation).
const Vector3f Origin(3.0f, 1.0f, -7.0f);
// The axes differ in length and are not perpendicular (their dot product is 0.5), so the ad covers
// a parallelogram in space. Corners derived from an assumed right angle or equal scale would miss
// the expected points.
const Vector3f AxisU(2.0f, 0.5f, 1.0f);
const Vector3f AxisV(0.5f, -3.0f, 1.0f);
// Not zero, so corners left in the mesh's own space would fail the comparison.
const Vector3f Moved(10.0f, 20.0f, 30.0f);

Vector3f OnPlane(float u, float v)
{
    return Origin + u * AxisU + v * AxisV;
}

// Coordinates and positions grow together, one entry of each per vertex, and an index names both.
// Triangles take three consecutive indices.
struct Mesh
{
    std::vector<Vector2f> coordinates;
    std::vector<Vector3f> positions;
    std::vector<std::int32_t> indices;

    // A vertex on the plane at its texture coordinate.
    int Vertex(float u, float v) { return Vertex(u, v, OnPlane(u, v)); }
    // Takes a position apart from the coordinate, for triangles that have area in space while
    // their texture coordinates collapse to a line. The result is the new vertex's index, starting
    // at 0.
    int Vertex(float u, float v, const Vector3f& position)
    {
        coordinates.emplace_back(u, v);
        positions.push_back(position);
        return static_cast<int>(positions.size()) - 1;
    }
    void Triangle(int a, int b, int c) { indices.insert(indices.end(), {a, b, c}); }
};

Mesh SingleTriangle()
{
    Mesh mesh;
    // The compiler may evaluate the three Vertex calls in any order, so the indices can differ,
    // but each argument still names its own corner. The centroid is (2/3, 1/3), inside the ad,
    // which makes this a candidate; one triangle alone is expected to give no rectangle.
    mesh.Triangle(mesh.Vertex(0.0f, 0.0f), mesh.Vertex(1.0f, 0.0f), mesh.Vertex(1.0f, 1.0f));
    return mesh;
}

// The whole texture on a quad of two triangles sharing two corners.
Mesh Quad()
{
    Mesh mesh;
    const int a = mesh.Vertex(0.0f, 0.0f), b = mesh.Vertex(1.0f, 0.0f);
    const int c = mesh.Vertex(1.0f, 1.0f), d = mesh.Vertex(0.0f, 1.0f);
    // The centroids (2/3, 1/3) and (1/3, 2/3) are both inside the ad, and the shared corners a and
    // c let the second triangle join the first: 2 candidates, 1 merge.
    mesh.Triangle(a, b, c);
    mesh.Triangle(a, c, d);
    return mesh;
}

// The quad and a triangle with an index past the vertices, which is left
// out.
Mesh QuadAndAStrayIndex()
{
    Mesh mesh = Quad();
    // Corners 0 and 2 exist and only 99 is past the four vertices, so one bad index must drop the
    // whole triangle. The expected numbers stay those of the plain quad.
    mesh.Triangle(0, 2, 99);
    return mesh;
}

// The texture twice along u on one strip: the middle corners are shared.
Mesh TiledTwice()
{
    Mesh mesh;
    int bottom[3], top[3];
    for (int i = 0; i < 3; ++i)
    {
        bottom[i] = mesh.Vertex(static_cast<float>(i), 0.0f);
        top[i] = mesh.Vertex(static_cast<float>(i), 1.0f);
    }
    // For i = 1 the centroids have u = 5/3 and 4/3, so those triangles belong to tile (1, 0). They
    // share the middle corners with tile (0, 0) but must not join it: 4 candidates give 2 merges
    // and 2 rectangles.
    for (int i = 0; i < 2; ++i)
    {
        mesh.Triangle(bottom[i], bottom[i + 1], top[i + 1]);
        mesh.Triangle(bottom[i], top[i + 1], top[i]);
    }
    return mesh;
}

// One triangle whose centroid has the fractional u given.
Mesh CentroidAtU(float u)
{
    Mesh mesh;
    // The v values average 0.5, so only u decides whether the centroid is in the ad. The third
    // vertex is moved by 0.1 along u in space, or the three positions would lie on one line.
    mesh.Triangle(mesh.Vertex(u, 0.4f), mesh.Vertex(u, 0.5f), mesh.Vertex(u, 0.6f, OnPlane(u + 0.1f, 0.6f)));
    return mesh;
}

// Two triangles sharing a corner, their texture coordinates on the line
// v = slope u + offset.
Mesh OnOneLine(float slope, float offset)
{
    Mesh mesh;
    int point[5];
    for (int i = 0; i < 5; ++i)
    {
        const float u = 0.3f + 0.1f * static_cast<float>(i);
        // The position alternates between v = 0 and v = 1 so that the triangles have area in
        // space. The texture coordinates remain on one line and cannot fix a plane mapping, hence
        // 2 candidates, 1 merge and no rectangle.
        point[i] = mesh.Vertex(u, slope * u + offset, OnPlane(u, static_cast<float>(i % 2)));
    }
    mesh.Triangle(point[0], point[1], point[2]);
    mesh.Triangle(point[2], point[3], point[4]);
    return mesh;
}

// A triangle, then a pair of triangles apart from it, then a triangle that
// touches both: it joins the first, and the pair joins them afterwards.
Mesh Bridged()
{
    Mesh mesh;
    const int a0 = mesh.Vertex(0.3f, 0.3f), a1 = mesh.Vertex(0.5f, 0.3f), a2 = mesh.Vertex(0.3f, 0.5f);
    const int b0 = mesh.Vertex(0.7f, 0.7f), b1 = mesh.Vertex(0.5f, 0.7f), b2 = mesh.Vertex(0.7f, 0.5f);
    const int b3 = mesh.Vertex(0.55f, 0.55f);
    mesh.Triangle(a0, a1, a2);
    mesh.Triangle(b0, b1, b2);
    mesh.Triangle(b1, b3, b2);
    // This triangle meets the first one at a1 and the pair at b2 and b3. The merge count expected
    // is 2, the pair's own join and this one; the later joining of the two groups is not counted,
    // though it leaves a single rectangle.
    mesh.Triangle(a1, b2, b3);
    return mesh;
}

// One mesh with the numbers its ad must report. The number of tiles is also the number of
// rectangles expected, so an empty list means none.
struct MeshCase
{
    const char* name;
    Mesh mesh;
    bool sliced;
    int candidates;
    int merges;
    // The tile (u, v) of each rectangle, in order.
    std::vector<std::pair<int, int>> tiles;
};

// The caller has to put the result into a Pointer, which then holds the new mesh.
Fm3::TriMesh* MakeMesh(const Mesh& mesh, bool sliced)
{
    if (!sliced)
        return new Fm3::TriMesh(RaceAdTesting::Positions(mesh.positions),
                                RaceAdTesting::Indices(mesh.indices), false, false);
    // Nothing listed for drawing: the triangles are there only while all
    // cells are drawn.
    auto* terrain = new Fm3::SlicedMesh(RaceAdTesting::Positions(mesh.positions),
                                        RaceAdTesting::Indices(mesh.indices), 4);
    // EXPECT is used because an ASSERT leaves with a plain return, which does not compile in a
    // function that returns a value.
    EXPECT_TRUE(terrain->AddCell(Fm3::CellKey{0, 0}, mesh.indices.data(),
                                 static_cast<int>(mesh.indices.size()), new Fm3::BoxBV));
    terrain->GetIndices()->SetQuantity(0);
    return terrain;
}

TEST(RaceAd, BuildsOneRectangleForEachGroupOfTrianglesMappingTheAd)
{
    const MeshCase cases[] = {
        {"a single triangle", SingleTriangle(), false, 1, 0, {}},
        {"a quad of two triangles", Quad(), false, 2, 1, {{0, 0}}},
        {"a quad of a sliced mesh", Quad(), true, 2, 1, {{0, 0}}},
        {"a triangle naming no vertex", QuadAndAStrayIndex(), false, 2, 1, {{0, 0}}},
        {"the ad tiled twice along u", TiledTwice(), false, 4, 2, {{0, 0}, {1, 0}}},
        {"a centroid just outside the ad", CentroidAtU(0.7501f), false, 0, 0, {}},
        {"a centroid just inside the ad", CentroidAtU(0.7499f), false, 1, 0, {}},
        {"coordinates along u", OnOneLine(0.0f, 0.5f), false, 2, 1, {}},
        {"coordinates on a slanted line", OnOneLine(0.3f, 0.35f), false, 2, 1, {}},
        {"two groups bridged by a later triangle", Bridged(), false, 4, 2, {{0, 0}}},
    };
    for (const MeshCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        RaceAdTesting::Owner owner;
        Pointer<Fm3::Node> root(new Fm3::Node);
        Pointer<Fm3::Node> inner(new Fm3::Node);
        root->AttachChild(inner);
        Pointer<Fm3::SceneObject> image(new Fm3::StaticImageDefinition);
        Pointer<Fm3::TriMesh> mesh(MakeMesh(c.mesh, c.sliced));
        // The effect's other coordinate set is (0.5, 0.5) at every vertex, a point inside the ad.
        // Reading that set by mistake would make a candidate of the centroid at u = 0.7501.
        mesh->AttachEffect(RaceAdTesting::EffectShowing(image, c.mesh.coordinates));
        mesh->local.SetTranslate(Moved);
        inner->AttachChild(mesh);
        root->UpdateTransformsAndBounds(0.0, true);

        // Installed before the ad is constructed, because the lines are written during
        // construction.
        RaceAdTesting::CategoryLines log;
        RaceAd ad(&owner, image, root, AdRect, 2, 7);

        const int count = static_cast<int>(c.tiles.size());
        char summary[128];
        std::snprintf(summary, sizeof summary,
                      "Found %d candidates, merged %d polygons, created %d world rectangles", c.candidates,
                      c.merges, count);
        // The whole list is compared, so an additional line fails as well as a missing one. The
        // mesh counts as found even when none of its triangles is a candidate.
        EXPECT_EQ(log.lines, (std::vector<std::string>{"adstatistics|1 Meshes found",
                                                       std::string("adstatistics|") + summary}));
        // An ASSERT, since the loop below dereferences each rectangle up to this count.
        ASSERT_EQ(ad.GetRectangleCount(), count);
        for (int r = 0; r < count; ++r)
        {
            const float tu = static_cast<float>(c.tiles[static_cast<std::size_t>(r)].first);
            const float tv = static_cast<float>(c.tiles[static_cast<std::size_t>(r)].second);
            const Vector2f corners[4] = {{AdRect[0], AdRect[1]},
                                         {AdRect[2], AdRect[1]},
                                         {AdRect[2], AdRect[3]},
                                         {AdRect[0], AdRect[3]}};
            for (int k = 0; k < 4; ++k)
            {
                // The tile shifts the ad's corner by whole textures. For tile (1, 0), corner 0 is
                // at (1.25, 0.25), which is (5.625, 0.875, -5.5) on the plane and (15.625, 20.875,
                // 24.5) after the move.
                const Vector3f expected = OnPlane(corners[k].x + tu, corners[k].y + tv) + Moved;
                const Vector3f& corner = ad.GetRectangle(r)->GetCorner(k);
                EXPECT_NEAR(corner.x, expected.x, 1e-4f) << "rectangle " << r << " corner " << k;
                EXPECT_NEAR(corner.y, expected.y, 1e-4f) << "rectangle " << r << " corner " << k;
                EXPECT_NEAR(corner.z, expected.z, 1e-4f) << "rectangle " << r << " corner " << k;
            }
        }
        if (c.sliced)
        {
            // The two candidates could be read only with all cells drawn, as the index list is
            // empty; the mesh must be back to drawing selected cells once the ad is built.
            EXPECT_FALSE(static_cast<Fm3::SlicedMesh*>(mesh.Get())->IsDrawingAll());
        }
    }
}

TEST(RaceAd, CollectsTheMeshesOfTheTextureUnderPlainNodesOnly)
{
    RaceAdTesting::Owner owner;
    Pointer<Fm3::SceneObject> image(new Fm3::StaticImageDefinition);
    const Mesh quad = Quad();
    auto meshWith = [&](Fm3::SceneObject* shown)
    {
        Fm3::TriMesh* mesh = new Fm3::TriMesh(RaceAdTesting::Positions(quad.positions),
                                              RaceAdTesting::Indices(quad.indices), false, false);
        mesh->AttachEffect(RaceAdTesting::EffectShowing(shown, quad.coordinates));
        return mesh;
    };
    Pointer<Fm3::Node> root(new Fm3::Node);
    Pointer<Fm3::Node> inner(new Fm3::Node);
    // A class derived from Node: the search must not go down into it, so the matching mesh below
    // is left out.
    Pointer<Fm3::SwitchNode> derived(new Fm3::SwitchNode);
    root->AttachChild(meshWith(image));
    root->AttachChild(meshWith(new Fm3::StaticImageDefinition));
    root->AttachChild(inner);
    inner->AttachChild(meshWith(image));
    root->AttachChild(derived);
    derived->AttachChild(meshWith(image));
    root->UpdateTransformsAndBounds(0.0, true);

    RaceAdTesting::CategoryLines log;
    RaceAd ad(&owner, image, root, AdRect, 2, 7);
    ASSERT_FALSE(log.lines.empty());
    EXPECT_EQ(log.lines[0], "adstatistics|2 Meshes found");
    // The two quads have identical positions and coordinates, yet each gives its own rectangle:
    // triangles are grouped per mesh.
    EXPECT_EQ(ad.GetRectangleCount(), 2);

    Fm3::Array<Fm3::Geometry*> found;
    ad.CollectMeshes(root, found);
    ASSERT_EQ(found.GetQuantity(), 2);
    // The meshes come in the order of the children, with a node's own meshes found where the node
    // stands.
    EXPECT_EQ(found[0], root->GetChild(0).Get());
    EXPECT_EQ(found[1], inner->GetChild(0).Get());

    // Nothing is written at the category's own threshold.
    RaceAdTesting::CategoryLines quiet;
    // Must follow the construction of the capture, which raises the level to 3. The captures are
    // destroyed in reverse order, so the first one puts the original level back last.
    Fm3::AdStatisticsLogCategory.SetLevel(0);
    RaceAd again(&owner, image, root, AdRect, 2, 7);
    EXPECT_TRUE(quiet.lines.empty());
}

TEST(RaceAd, ClampsTheRectangleIndexAndAnswersItsGroupAndId)
{
    RaceAdTesting::Owner owner;
    Pointer<Fm3::SceneObject> image(new Fm3::StaticImageDefinition);
    Pointer<Fm3::Node> root(new Fm3::Node);
    RaceAd empty(&owner, image, root, AdRect, 2, 7);
    int group = -1, id = -1;
    empty.GetGroupAndId(group, id);
    EXPECT_EQ(group, 2);
    EXPECT_EQ(id, 7);
    EXPECT_EQ(empty.GetRectangle(0), nullptr);

    const Mesh strip = TiledTwice();
    Pointer<Fm3::TriMesh> mesh(new Fm3::TriMesh(RaceAdTesting::Positions(strip.positions),
                                                RaceAdTesting::Indices(strip.indices), false, false));
    mesh->AttachEffect(RaceAdTesting::EffectShowing(image, strip.coordinates));
    root->AttachChild(mesh);
    root->UpdateTransformsAndBounds(0.0, true);
    RaceAd ad(&owner, image, root, AdRect, 2, 7);
    ASSERT_EQ(ad.GetRectangleCount(), 2);
    // An index below 0 answers the first rectangle and one past the end the last; only an ad
    // without rectangles answers null.
    EXPECT_EQ(ad.GetRectangle(-5), ad.GetRectangle(0));
    EXPECT_EQ(ad.GetRectangle(9), ad.GetRectangle(1));
    // Without this the clamping checks would also pass if every index gave the same rectangle.
    EXPECT_NE(ad.GetRectangle(0), ad.GetRectangle(1));
}

// Two polygons merge when they have a point equal in both position and coordinate and their
// centroids lie in the same tile. Each false case breaks just one of these conditions; in the
// last, the centroid's u is 4.7 / 3, about 1.57, against 0.63 for the first triangle.
TEST(RaceAdPolygon, MergesOnAPointEqualInPositionAndCoordinateWithinOneTile)
{
    const Vector3f p[3] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}};
    const Vector2f t[3] = {{0.1f, 0.1f}, {0.9f, 0.1f}, {0.9f, 0.9f}};
    struct Case
    {
        const char* name;
        Vector3f points[3];
        Vector2f coordinates[3];
        bool merges;
    };
    const Case cases[] = {
        {"a shared corner", {p[0], p[2], {0, 1, 0}}, {t[0], t[2], {0.1f, 0.9f}}, true},
        {"a corner at the same place with another coordinate",
         {p[0], p[2], {0, 1, 0}},
         {{0.1f, 0.2f}, {0.9f, 0.8f}, {0.1f, 0.9f}},
         false},
        {"a corner with the same coordinate elsewhere",
         {{0, 0, 1}, {1, 1, 1}, {0, 1, 0}},
         {t[0], t[2], {0.1f, 0.9f}},
         false},
        {"a shared corner with the centroid in the next tile",
         {p[1], {2, 0, 0}, {2, 1, 0}},
         {t[1], {1.9f, 0.1f}, {1.9f, 0.9f}},
         false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Made anew for each case, because a successful merge changes its first argument.
        AdPolygon a(p, t);
        const AdPolygon b(c.points, c.coordinates);
        EXPECT_EQ(AdPolygon::TryMerge(a, b), c.merges);
        // A merge appends all three points, so the shared corners are in the polygon twice: 3 + 3
        // = 6.
        EXPECT_EQ(a.GetPointCount(), c.merges ? 6 : 3);
    }

    AdPolygon empty;
    double u = 0.0, v = 0.0;
    empty.GetCentroid(u, v);
    EXPECT_EQ(u, FLT_MAX);
    EXPECT_EQ(v, FLT_MAX);
    EXPECT_FALSE(AdPolygon::TryMerge(empty, AdPolygon(p, t)));
}

// The grouping by the index of points against the plain pairwise merge it
// stands for: each triangle tried against the tile's polygons in order,
// then every earlier polygon against every later one.
TEST(RaceAdPolygon, GroupingMatchesThePairwiseMergeOnAShuffledMesh)
{
    std::uint32_t noise = 12345u;
    auto next = [&noise](std::uint32_t range)
    {
        // A fixed seed and wrapping unsigned arithmetic give the same mesh on every run. The low
        // bits of such a generator repeat after short periods, so the result drops eight of them.
        noise = noise * 1103515245u + 12345u;
        return (noise >> 8) % range;
    };
    const int side = 14;
    auto position = [](int x, int y)
    { return Vector3f(static_cast<float>(x), 0.1f * static_cast<float>(x * y), static_cast<float>(y)); };
    // Texture coordinates cross tile borders; a second set on every third
    // column gives equal positions different coordinates.
    auto coordinate = [](int x, int y, bool seam)
    { return Vector2f(0.37f * static_cast<float>(x) + (seam ? 0.5f : 0.0f), 0.29f * static_cast<float>(y)); };
    struct Triangle
    {
        Vector3f points[3];
        Vector2f coordinates[3];
    };
    std::vector<Triangle> triangles;
    for (int y = 0; y < side; ++y)
    {
        for (int x = 0; x < side; ++x)
        {
            // Only the cell's left corners are shifted. At x = 3 the cell may use u = 1.61 where
            // its left neighbour has 1.11 for the same position, so the two cannot join there.
            const bool seam = x % 3 == 0 && next(2) == 0;
            const int corner[4][2] = {{x, y}, {x + 1, y}, {x + 1, y + 1}, {x, y + 1}};
            const int orders[2][3] = {{0, 1, 2}, {0, 2, 3}};
            for (const auto& order : orders)
            {
                // Leaves out about a fifth of the triangles, so that the mesh has gaps and falls
                // into more separate groups.
                if (next(10) < 2)
                    continue;
                Triangle t;
                for (int k = 0; k < 3; ++k)
                {
                    const int* c = corner[order[k]];
                    // A grid point is always computed by the same expression, so corners shared by
                    // triangles are equal to the last bit, as the exact comparison of points
                    // requires.
                    t.points[k] = position(c[0], c[1]);
                    t.coordinates[k] = coordinate(c[0], c[1], seam && c[0] == x);
                }
                triangles.push_back(t);
            }
        }
    }
    // Shuffled so that neighbours often arrive apart and start separate groups, which later have
    // to be joined.
    for (std::size_t i = triangles.size(); i > 1; --i)
        std::swap(triangles[i - 1], triangles[next(static_cast<std::uint32_t>(i))]);

    struct Tile
    {
        int u;
        int v;
        std::vector<AdPolygon> polygons;
    };
    std::vector<Tile> reference;
    AdPolygonSet set;
    int setMerges = 0;
    int referenceMerges = 0;
    for (const Triangle& t : triangles)
    {
        const float cu = (t.coordinates[0].x + t.coordinates[1].x + t.coordinates[2].x) * 0.33333334f;
        const float cv = (t.coordinates[0].y + t.coordinates[1].y + t.coordinates[2].y) * 0.33333334f;
        const int tu = static_cast<int>(std::floor(cu));
        const int tv = static_cast<int>(std::floor(cv));
        // The set and the reference get the same tile numbers, so a difference can only come from
        // the grouping.
        setMerges += set.AddTriangle(tu, tv, t.points, t.coordinates) ? 1 : 0;

        Tile* tile = nullptr;
        for (Tile& candidate : reference)
            if (candidate.u == tu && candidate.v == tv)
                tile = &candidate;
        if (!tile)
        {
            reference.push_back(Tile{tu, tv, {}});
            // Taken after the push_back, which may move the tiles; the pointer is used only within
            // this round of the loop.
            tile = &reference.back();
        }
        const AdPolygon triangle(t.points, t.coordinates);
        bool merged = false;
        for (AdPolygon& polygon : tile->polygons)
            if ((merged = AdPolygon::TryMerge(polygon, triangle)))
                break;
        if (merged)
            ++referenceMerges;
        else
            tile->polygons.push_back(triangle);
    }
    set.MergeWithinTiles();
    // The set lists its polygons by v and then u, so tile (5, 0) comes before (0, 1). No two tiles
    // are equal, so the order is definite.
    std::sort(reference.begin(), reference.end(),
              [](const Tile& a, const Tile& b) { return a.v != b.v ? a.v < b.v : a.u < b.u; });
    std::vector<const AdPolygon*> expected;
    for (Tile& tile : reference)
    {
        // A single forward pass: a later polygon refused by an earlier one is not tried again
        // after that one has grown. The set has to reproduce this result too. Clearing keeps the
        // emptied polygon in its place, so both lists still match index by index.
        for (std::size_t a = 0; a < tile.polygons.size(); ++a)
            for (std::size_t b = a + 1; b < tile.polygons.size(); ++b)
                if (tile.polygons[b].GetPointCount() > 2 &&
                    AdPolygon::TryMerge(tile.polygons[a], tile.polygons[b]))
                    tile.polygons[b].Clear();
        for (const AdPolygon& polygon : tile.polygons)
            expected.push_back(&polygon);
    }

    EXPECT_EQ(setMerges, referenceMerges);
    const std::vector<const AdPolygon*> grouped = set.GetPolygons();
    ASSERT_EQ(grouped.size(), expected.size());
    int moved = 0;
    for (std::size_t i = 0; i < grouped.size(); ++i)
    {
        // Checked before the points are read, since the loop below uses one count for both
        // polygons.
        ASSERT_EQ(grouped[i]->GetPointCount(), expected[i]->GetPointCount()) << "polygon " << i;
        // An empty polygon is one whose points moved into an earlier polygon of its tile.
        moved += grouped[i]->GetPointCount() == 0 ? 1 : 0;
        for (int k = 0; k < grouped[i]->GetPointCount(); ++k)
        {
            EXPECT_EQ(grouped[i]->GetPoint(k), expected[i]->GetPoint(k)) << "polygon " << i << " point " << k;
            EXPECT_EQ(grouped[i]->GetCoordinate(k).x, expected[i]->GetCoordinate(k).x);
            EXPECT_EQ(grouped[i]->GetCoordinate(k).y, expected[i]->GetCoordinate(k).y);
        }
    }
    // The mesh exercises both steps: triangles joining and groups joining.
    EXPECT_GT(setMerges, 50);
    EXPECT_GT(moved, 0);
}

} // namespace RaceAdTests
