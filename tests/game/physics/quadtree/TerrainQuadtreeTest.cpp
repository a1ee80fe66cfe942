/*
 * Builds quadtrees over small terrain meshes and checks their height, contact, penetration and
 * leaf queries. A tree is filled with AddMesh, then closed with Build, and only then queried;
 * without Build the queries report no terrain. The answers are held against BruteForceHeight or a
 * like scan over the triangles in adding order, since the first triangle that contains a point in
 * x/z decides. A second group of tests passes a LeafRange from query to query and demands the same
 * answers, often bit for bit, as the walk from the root. Others check the shape of the tree, its
 * bounds, its pools and its log lines.
 */
#include "game/physics/quadtree/TerrainQuadtree.h"

#include "engine/foundation/LineCapture.h"
#include "engine/foundation/geometry/GroundQuery.h"
#include "game/physics/TerrainTestSupport.h"
#include "game/physics/world/PhysicsLogCategories.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

using namespace Fm3;
using TerrainTesting::MakeHeightField;
using TerrainTesting::MakeMesh;

namespace
{

// The triangle (-5, h, -5), (-5, h, 10), (10, h, -5) over the origin, facing
// up; reversed, facing down.
Pointer<TriMesh> FlatTriangle(float height, bool up = true)
{
    // The order of the indices sets the facing. For 0, 1, 2 the edges are (0, 0, 15) and (15, 0,
    // 0), whose cross product is (0, 225, 0), so the normal points up; swapping the last two
    // indices flips it.
    if (up)
        return MakeMesh({{-5, height, -5}, {-5, height, 10}, {10, height, -5}}, {0, 1, 2});
    return MakeMesh({{-5, height, -5}, {-5, height, 10}, {10, height, -5}}, {0, 2, 1});
}

// Calls visit(leaf, depth of the node holding it) for every leaf.
void ForEachLeaf(const QuadtreeNode* node, int depth,
                 const std::function<void(const QuadtreeLeaf&, int)>& visit)
{
    for (const QuadtreeHeader* child : node->children)
    {
        // A failed ASSERT leaves only this call; the callers further up go on with their other
        // children. It has to come before child is dereferenced.
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->parent, node);
        // isLeaf decides which type the header belongs to, so the cast is valid only after this
        // test. The depth passed on is that of the parent node: a leaf hanging directly from the
        // root is reported with 0.
        if (child->isLeaf)
            visit(*static_cast<const QuadtreeLeaf*>(child), depth);
        else
            ForEachLeaf(static_cast<const QuadtreeNode*>(child), depth + 1, visit);
    }
}

int CountNodes(const QuadtreeNode* node)
{
    // Starts at 1 for the node itself. Leaves are not counted, as they come from a pool of their
    // own, and a missing child is skipped.
    int count = 1;
    for (const QuadtreeHeader* child : node->children)
    {
        if (child && !child->isLeaf)
            count += CountNodes(static_cast<const QuadtreeNode*>(child));
    }
    return count;
}

// The height of the first triangle in adding order that contains p in x/z:
// what the exact query must find, since leaves keep adding order.
bool BruteForceHeight(const TerrainQuadtree& tree, const Vector3f& p, float& height)
{
    const Vector3f* v = tree.GetVertices().GetArray();
    for (int t = 0; t < tree.GetTriangles().GetQuantity(); ++t)
    {
        // Stops at the first match, so where triangles overlap the earliest added wins even if a
        // later one lies higher.
        const TerrainTriangle& triangle = *tree.GetTriangles()[t];
        if (tree.ContainsXZ(triangle, p))
        {
            const Vector3f& n = triangle.normal;
            // Solves the triangle's plane for y at p's x/z. For a level triangle at 2 and p.y = 10
            // it is 10 + (2 - 10) / 1 = 2. The division is possible because AddMesh drops
            // triangles without x/z area, whose n.y would be 0. Callers compare with EXPECT_EQ, so
            // the order of these operations matters. Without a match height is left as it was.
            height = p.y + (n.Dot(v[triangle.i0]) - n.Dot(p)) / n.y;
            return true;
        }
    }
    return false;
}

// Raises the "physics" threshold for the test's lifetime.
class PhysicsDebugLevel
{
public:
    // The old level is saved before the new one is set, and the destructor puts it back. That also
    // happens when an ASSERT returns early from the test, so later tests do not inherit level 3.
    PhysicsDebugLevel() : saved(PhysicsLogCategory.GetLevel()) { PhysicsLogCategory.SetLevel(3); }
    ~PhysicsDebugLevel() { PhysicsLogCategory.SetLevel(saved); }

private:
    int saved;
};

} // namespace

TEST(TerrainQuadtreeTest, FlatTriangleGivesItsHeightNormalAndContactByWinding)
{
    const struct
    {
        bool up;
        float normalY;
        // The depth is n.(v0 - p): for p at 1.5 under ground at 2 that is 0.5 with the normal up
        // and -0.5 with it down. Only a positive depth is a hit.
        float depth;
        bool hit;
    } cases[] = {{true, 1.0f, 0.5f, true}, {false, -1.0f, -0.5f, false}};
    for (const auto& c : cases)
    {
        TerrainQuadtree tree;
        tree.AddMesh(FlatTriangle(2.0f, c.up));
        tree.Build();
        Vector3f normal;
        // Started at a value that the tree cannot give back here, so that reading 0 later proves
        // the query wrote it.
        int id = 5;
        EXPECT_EQ(tree.HeightAt(Vector3f(0.0f, 10.0f, 0.0f), normal, id, true), 2.0f) << c.up;
        EXPECT_EQ(normal, Vector3f(0.0f, c.normalY, 0.0f)) << c.up;
        EXPECT_EQ(id, 0);
        // The leaf plane is the triangle's own.
        EXPECT_EQ(tree.HeightAt(Vector3f(0.0f, 10.0f, 0.0f), normal, id, false), 2.0f) << c.up;

        SurfaceContact out;
        out.id = 9;
        // ContactAt fills in the contact as soon as a triangle lies over the point, even if the
        // answer is false. That is why depth, normal, point and id are checked for the downward
        // triangle too.
        EXPECT_EQ(tree.ContactAt(Vector3f(0.0f, 1.5f, 0.0f), out), c.hit) << c.up;
        EXPECT_EQ(out.depth, c.depth) << c.up;
        EXPECT_EQ(out.hit, c.hit);
        EXPECT_EQ(out.normal, Vector3f(0.0f, c.normalY, 0.0f));
        EXPECT_EQ(out.point, Vector3f(0.0f, 1.5f, 0.0f));
        EXPECT_EQ(out.id, 0);
    }
}

TEST(TerrainQuadtreeTest, PointsBesideEveryTriangleFindNothing)
{
    TerrainQuadtree tree;
    tree.AddMesh(FlatTriangle(2.0f));
    tree.Build();
    // The hypotenuse is the line x + z = 5, and here the sum is 16, though both coordinates are
    // below the bound of 10.
    const Vector3f beside(8.0f, 3.0f, 8.0f); // in the bounds, beyond the hypotenuse
    Vector3f normal(7.0f, 7.0f, 7.0f);
    int id = 7;
    // 0 is the return value for no terrain, and the normal and id given in stay untouched. A
    // caller can tell it from ground at height 0 only by these, or by the bool of HeightAndNormal.
    EXPECT_EQ(tree.HeightAt(beside, normal, id, true), 0.0f);
    EXPECT_EQ(normal, Vector3f(7.0f, 7.0f, 7.0f));
    EXPECT_EQ(id, 7);
    SurfaceContact out;
    out.depth = 4.0f;
    EXPECT_FALSE(tree.ContactAt(beside, out));
    EXPECT_EQ(out.depth, 4.0f);
    GroundHit hit;
    hit.parameter = 1.1f;
    EXPECT_FALSE(tree.HeightAndNormal(hit, beside, Vector3f(0, -1, 0), 100.0f, -1));
    EXPECT_EQ(hit.parameter, 1.1f);
    // Beyond the bounds the border leaves answer: no triangle reaches there.
    EXPECT_EQ(tree.HeightAt(Vector3f(100.0f, 0.0f, -100.0f), normal, id, true), 0.0f);
}

TEST(TerrainQuadtreeTest, PointsOnATriangleEdgeAreInside)
{
    TerrainQuadtree tree;
    tree.AddMesh(FlatTriangle(2.0f));
    tree.Build();
    const TerrainTriangle& triangle = *tree.GetTriangles()[0];
    // One point on each edge and one corner: (2.5, 2.5) lies on the hypotenuse x + z = 5, the next
    // two on the sides x = -5 and z = -5, and the last is a vertex. The coordinates are exact in
    // binary, so rounding does not blur the test.
    for (const Vector3f& p : {Vector3f(2.5f, 0, 2.5f), Vector3f(-5.0f, 0, 0.0f), Vector3f(0.0f, 0, -5.0f),
                              Vector3f(-5.0f, 0, 10.0f)})
    {
        EXPECT_TRUE(tree.ContainsXZ(triangle, p)) << p.x << " " << p.z;
        Vector3f normal;
        int id = 0;
        EXPECT_EQ(tree.HeightAt(p, normal, id, true), 2.0f) << p.x << " " << p.z;
    }
    // Just outside: 2.51 + 2.5 is 5.01, past the hypotenuse at 5, so the edge rule does not work
    // like a tolerance of a hundredth.
    EXPECT_FALSE(tree.ContainsXZ(triangle, Vector3f(2.51f, 0, 2.5f)));
    EXPECT_FALSE(tree.ContainsXZ(triangle, Vector3f(-5.01f, 0, 0.0f)));
}

TEST(TerrainQuadtreeTest, APointOnACentreLineGoesToTheLowerQuadrant)
{
    // The index adds 1 when x is greater than the centre and 2 when z is. Greater is strict, so
    // equality stays in the lower half: (1, 1) gives 0, (1.5, 1) gives 1, (1, 1.5) gives 2 and
    // both greater give 3.
    EXPECT_EQ(QuadtreeNode::ChildIndex(Vector3f(1, 0, 1), Vector3f(1, 0, 1)), 0);
    EXPECT_EQ(QuadtreeNode::ChildIndex(Vector3f(1, 0, 1), Vector3f(1.5f, 0, 1)), 1);
    EXPECT_EQ(QuadtreeNode::ChildIndex(Vector3f(1, 0, 1), Vector3f(1, 0, 1.5f)), 2);
    EXPECT_EQ(QuadtreeNode::ChildIndex(Vector3f(1, 0, 1), Vector3f(1.5f, 0, 1.5f)), 3);

    // A square terrain centred on the origin: the root's centre lines are
    // x = 0 and z = 0.
    TerrainQuadtree tree;
    tree.AddMesh(MakeHeightField(
        8, 8, 1.0f, [](float, float) { return 0.0f; }, -4.0f, -4.0f));
    tree.Build();
    ASSERT_EQ(tree.GetRoot()->centre, Vector3f(0.0f, 0.0f, 0.0f));
    Vector3f low, high;
    ASSERT_NE(tree.FindLeafBounds(Vector3f(0.0f, 0.0f, 0.0f), low, high), nullptr);
    // The leaf found for the origin ends at the centre lines, as the strict comparison demands;
    // the probe at 0.001 below must land in the leaf that begins there.
    EXPECT_EQ(high.x, 0.0f);
    EXPECT_EQ(high.z, 0.0f);
    // The terrain is 8 wide and a leaf below a node at depth 8 has been halved nine times, so its
    // side is 8 / 2^9 = 8 / 512.
    EXPECT_FLOAT_EQ(high.x - low.x, 8.0f / 512.0f);
    tree.FindLeafBounds(Vector3f(0.001f, 0.0f, 0.001f), low, high);
    EXPECT_EQ(low.x, 0.0f);
    EXPECT_EQ(low.z, 0.0f);
}

// A caller's leaf range must give what the walk from the root gives, also
// for points on and just beside the centre lines, outside the tree and not
// a number: a run of probes in the order a body's vertices would come.
TEST(TerrainQuadtreeTest, ContactsAndHeightsThroughALeafRangeAreThoseOfTheWalk)
{
    TerrainQuadtree tree;
    tree.AddMesh(MakeHeightField(
        8, 8, 1.0f, [](float x, float z) { return 0.3f * std::sin(2.0f * x) + 0.2f * z; }, -4.0f, -4.0f));
    tree.Build();
    std::vector<float> coordinates;
    // A spacing of 1/16 is exact in binary, so the sum gathers no rounding error and the probes
    // hit lines such as 0 and 2 exactly. They start and end half a unit outside the terrain.
    for (float c = -4.5f; c <= 4.5f; c += 0.0625f)
        coordinates.push_back(c);
    // Lines on which quadrants meet at coarse and fine levels; 1/32 is two leaf sides from the
    // centre. The floats directly beside each line follow it, and then the line again, so the kept
    // leaf has to be left and found again.
    for (float line : {0.0f, 2.0f, -2.0f, 1.0f / 32.0f})
    {
        coordinates.push_back(line);
        coordinates.push_back(std::nextafter(line, 1.0f));
        coordinates.push_back(std::nextafter(line, -1.0f));
        coordinates.push_back(line);
    }
    // A NaN fails every comparison, so it must not be taken as lying inside a kept leaf. The 0
    // after it checks that the range still works afterwards.
    coordinates.push_back(std::nanf(""));
    coordinates.push_back(0.0f);
    // Both ranges live through the whole loop, so a query starts with whatever the earlier ones
    // left. Heights have a range of their own and do not find the leaf that the contact query has
    // just stored.
    TerrainQuadtree::LeafRange near;
    TerrainQuadtree::LeafRange heightNear;
    int hits = 0;
    int answered = 0;
    for (std::size_t i = 0; i < coordinates.size(); ++i)
    {
        // Three ways to pair the coordinates: along the diagonal, along the other diagonal, and
        // scattered by steps of 7. The first two move to near leaves, the last jumps about.
        for (std::size_t j : {i, coordinates.size() - 1 - i, (i * 7) % coordinates.size()})
        {
            const Vector3f p(coordinates[i], 0.1f, coordinates[j]);
            SurfaceContact walked;
            walked.id = -1;
            // Copied so that a field no query writes is equal in both and cannot cause a false
            // difference.
            SurfaceContact ranged = walked;
            const bool expected = tree.ContactAt(p, walked);
            ASSERT_EQ(tree.ContactAt(p, ranged, near), expected) << p.x << " " << p.z;
            EXPECT_EQ(ranged.id, walked.id);
            EXPECT_EQ(ranged.normal, walked.normal) << p.x << " " << p.z;
            // Compared as bits because a NaN is unequal even to itself, and because a zero of the
            // other sign would otherwise go unseen.
            EXPECT_EQ(std::memcmp(&ranged.depth, &walked.depth, sizeof walked.depth), 0) << p.x << " " << p.z;
            EXPECT_EQ(ranged.hit, walked.hit);
            for (const bool exact : {true, false})
            {
                Vector3f walkedNormal(7, 7, 7);
                Vector3f rangedNormal = walkedNormal;
                int walkedId = -1;
                int rangedId = -1;
                const float walkedHeight = tree.HeightAt(p, walkedNormal, walkedId, exact);
                const float rangedHeight = tree.HeightAt(p, rangedNormal, rangedId, exact, heightNear);
                EXPECT_EQ(std::memcmp(&rangedHeight, &walkedHeight, sizeof walkedHeight), 0)
                    << p.x << " " << p.z;
                EXPECT_EQ(rangedNormal, walkedNormal);
                EXPECT_EQ(rangedId, walkedId);
            }
            hits += expected;
            // The id starts at -1 and becomes 0 when a triangle answers, hit or not. More answers
            // than hits means that probes above the ground were covered as well.
            answered += walked.id == 0;
        }
    }
    EXPECT_GT(hits, 50);
    EXPECT_GT(answered, hits);
}

// Grounds for the penetration probe: the leaves that skip their search
// must answer as the search would, however near the ground the point is.
struct ProbeGround
{
    const char* name;
    // A function and not a finished list, so the meshes are made when the test reaches this
    // ground.
    std::function<std::vector<Pointer<TriMesh>>()> meshes;
    // The square of x/z points probed: its low corner, side and spacing.
    float lowX;
    float lowZ;
    float side;
    // The steps used, such as 0.37, do not divide the cell size, so the probes drift across the
    // cells and do not repeat the same place in each.
    float step;
    // Whether some leaf is clear enough to answer without its search.
    bool clears;
};

TEST(TerrainQuadtreeTest, PenetrationsAreTheContactsThatHitAtEveryHeightOverTheGround)
{
    const ProbeGround grounds[] = {
        {"rolling slope",
         []
         {
             return std::vector{MakeHeightField(
                 8, 8, 1.0f, [](float x, float z) { return 0.3f * std::sin(2.0f * x) + 0.2f * z; }, -4.0f,
                 -4.0f)};
         },
         -4.5f, -4.5f, 9.0f, 0.37f, true},
        {"steep slope far from the origin",
         []
         {
             return std::vector{MakeHeightField(
                 6, 6, 3.0f, [](float x, float z) { return 1500.0f - 1.7f * x + 0.01f * z * z; }, 1000.0f,
                 -2000.0f)};
         },
         999.5f, -2000.5f, 19.0f, 0.77f, true},
        // Over the tilted plane: a sliver along its diagonal and a triangle
        // standing almost upright along its first edge.
        {"sliver and wall over a plane",
         []
         {
             return std::vector{
                 MakeHeightField(8, 8, 1.0f, [](float x, float z) { return 0.05f * x - 0.1f * z; }),
                 MakeMesh({{0, 0, 0}, {4, 1, 4.0001f}, {8, 0, 8}, {0, 9, 0.001f}, {8, 0, 0}},
                          {0, 1, 2, 0, 3, 4})};
         },
         -0.5f, -0.5f, 9.0f, 0.37f, false},
    };
    // Heights about the ground: on it, ulps and millimetres either side, and
    // well clear of it.
    const float offsets[] = {0.0f,  1e-6f,  -1e-6f, 1e-4f, -1e-4f, 1e-3f,
                             0.02f, -0.02f, 0.5f,   3.0f,  1e4f,   -1e4f};
    for (const ProbeGround& ground : grounds)
    {
        TerrainQuadtree tree;
        for (const Pointer<TriMesh>& mesh : ground.meshes())
            tree.AddMesh(mesh);
        tree.Build();
        int clearLeaves = 0;
        // A finite clearAbove marks a leaf that can turn down a point without looking at its
        // triangles. The count shows whether a ground exercises that shortcut at all; over the
        // sliver and wall no leaf may have it.
        ForEachLeaf(tree.GetRoot(), 0,
                    [&](const QuadtreeLeaf& leaf, int) { clearLeaves += std::isfinite(leaf.clearAbove); });
        EXPECT_EQ(clearLeaves > 0, ground.clears) << ground.name;
        TerrainQuadtree::LeafRange near;
        int hits = 0;
        int misses = 0;
        for (float dx = 0.0f; dx <= ground.side; dx += ground.step)
        {
            for (float dz = 0.0f; dz <= ground.side; dz += ground.step)
            {
                const float x = ground.lowX + dx;
                const float z = ground.lowZ + dz;
                float height = 0.0f;
                // If no triangle lies here height stays 0, and the probes below are simply taken
                // around 0. over keeps such places out of the count of misses.
                const bool over = BruteForceHeight(tree, Vector3f(x, 0.0f, z), height);
                std::vector<float> heights;
                for (const float offset : offsets)
                    heights.push_back(height + offset);
                // Steps through the seven neighbouring floats around the ground height, three on
                // either side. A shortcut that rounded differently from the search would give
                // itself away here, where the sign of the depth flips.
                for (int ulps = -3; ulps <= 3; ++ulps)
                {
                    float y = height;
                    for (int k = 0; k < std::abs(ulps); ++k)
                        y = std::nextafter(y, ulps > 0 ? FLT_MAX : -FLT_MAX);
                    heights.push_back(y);
                }
                // With NaN or infinity as height the shortcut must still agree with ContactAt,
                // whatever that answers.
                heights.push_back(std::nanf(""));
                heights.push_back(INFINITY);
                for (const float y : heights)
                {
                    const Vector3f p(x, y, z);
                    SurfaceContact expected;
                    // ContactAt without a range is the reference. Its result and the hit flag are
                    // joined because PenetrationAt reports only points that are inside the ground.
                    const bool hit = tree.ContactAt(p, expected) && expected.hit;
                    SurfaceContact probe;
                    probe.id = -7;
                    ASSERT_EQ(tree.PenetrationAt(p, probe, near), hit)
                        << ground.name << " at " << x << " " << y << " " << z;
                    // The contact is compared only on a hit. On a miss the probe's contents are
                    // left open, since a leaf that skips its search has no triangle to describe.
                    if (hit)
                    {
                        EXPECT_EQ(probe.id, expected.id);
                        EXPECT_EQ(probe.normal, expected.normal);
                        EXPECT_EQ(std::memcmp(&probe.depth, &expected.depth, sizeof probe.depth), 0);
                        EXPECT_EQ(probe.point, p);
                    }
                    hits += hit;
                    misses += over && !hit;
                }
            }
        }
        // Makes sure that the loop met both outcomes often enough; a probe that answered the same
        // throughout would otherwise go unnoticed on a badly chosen ground.
        EXPECT_GT(hits, 100) << ground.name;
        EXPECT_GT(misses, 100) << ground.name;
    }
}

TEST(TerrainQuadtreeTest, TrianglesWithoutXZAreaAreDroppedButTheirVerticesStay)
{
    TerrainQuadtree tree;
    // The first triangle has x = 1 at all its corners, so seen from above it is a line. The
    // second, with indices 3, 5, 4, has area and is kept.
    tree.AddMesh(
        MakeMesh({{1, 0, 0}, {1, 0, 5}, {1, 3, 2}, {0, 0, 0}, {1, 0, 0}, {0, 0, 1}}, {0, 1, 2, 3, 5, 4}));
    EXPECT_EQ(tree.GetTriangleCount(), 1);
    EXPECT_EQ(tree.GetTriangles().GetQuantity(), 1);
    EXPECT_EQ(tree.GetVertices().GetQuantity(), 6);
    // The kept triangle still names vertex 3. Dropping a triangle does not renumber the shared
    // vertex array.
    EXPECT_EQ(tree.GetTriangles()[0]->i0, 3);
    // The dropped triangle's vertices still widen the bounds.
    EXPECT_EQ(tree.GetMax(), Vector3f(1.0f, 3.0f, 5.0f));
    EXPECT_EQ(tree.GetMin(), Vector3f(0.0f, 0.0f, 0.0f));
}

TEST(TerrainQuadtreeTest, BuildMakesTheBoundsSquare)
{
    const struct
    {
        const char* what;
        // The shorter side grows about its middle to the length of the longer. With x from 0 to 10
        // and z from 0 to 4, the middle of z is 2 and the new range is 2 - 5 = -3 to 2 + 5 = 7.
        // Heights are not widened.
        Vector3f corner;
        Vector3f min;
        Vector3f max;
    } cases[] = {
        {"wider in x", {10, 1, 4}, {0, 0, -3}, {10, 1, 7}},
        {"wider in z", {4, 1, 10}, {-3, 0, 0}, {7, 1, 10}},
        {"square", {4, 1, 4}, {0, 0, 0}, {4, 1, 4}},
    };
    for (const auto& c : cases)
    {
        TerrainQuadtree tree;
        // The right angle sits at the origin and the other two vertices span the box, so the
        // bounds before Build run from 0 to the corner.
        tree.AddMesh(MakeMesh({{0, 0, 0}, {0, 0, c.corner.z}, {c.corner.x, c.corner.y, 0}}, {0, 1, 2}));
        tree.Build();
        EXPECT_EQ(tree.GetMin(), c.min) << c.what;
        EXPECT_EQ(tree.GetMax(), c.max) << c.what;
        EXPECT_EQ(tree.GetRoot()->centre,
                  Vector3f((c.min.x + c.max.x) / 2, (c.min.y + c.max.y) / 2, (c.min.z + c.max.z) / 2))
            << c.what;
    }
}

TEST(TerrainQuadtreeTest, EmptyLeavesAnswerAboutMinusFltMaxApproximately)
{
    TerrainQuadtree tree;
    tree.AddMesh(
        MakeMesh({{0, 1, 0}, {0, 1, 1}, {1, 1, 0}, {0, 1, 9}, {0, 1, 10}, {1, 1, 9}}, {0, 1, 2, 3, 4, 5}));
    tree.Build();
    Vector3f normal;
    int id = 0;
    // The bounds are x 0 to 1 and z 0 to 10, made square as x -4.5 to 5.5. At x = 8 the point is
    // beyond them, so a border leaf answers, and neither triangle reaches into it.
    const Vector3f empty(8.0f, 0.0f, 5.0f);
    // The approximate query returns the leaf's own plane, which for an empty leaf is level and
    // hugely negative. The exact query looks for a triangle, finds none and returns 0. Callers of
    // the approximate form must be ready for the large value.
    EXPECT_LT(tree.HeightAt(empty, normal, id, false), -1e38f);
    EXPECT_EQ(normal, Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(tree.HeightAt(empty, normal, id, true), 0.0f);
    Vector3f low, high;
    const QuadtreeLeaf* leaf = tree.FindLeafBounds(empty, low, high);
    ASSERT_NE(leaf, nullptr);
    EXPECT_EQ(leaf->triangles.GetQuantity(), 0);
    EXPECT_LT(low.y, -1e38f);
    EXPECT_EQ(low.y, high.y);
}

TEST(TerrainQuadtreeTest, GroundAtHeightZeroIsGround)
{
    TerrainQuadtree tree;
    tree.AddMesh(FlatTriangle(0.0f));
    tree.Build();
    GroundHit hit;
    hit.parameter = 1.1f;
    hit.surface = 42;
    // Called through the GroundQuery interface, as code that does not know the tree's type would
    // call it.
    const GroundQuery& query = tree;
    // Success is told by the bool and not by the height, since 0 is a valid height. Were it
    // derived from the height, level ground at 0 would vanish.
    ASSERT_TRUE(query.HeightAndNormal(hit, Vector3f(1.0f, 5.0f, 2.0f), Vector3f(0, -1, 0), 100.0f, -1));
    EXPECT_EQ(hit.point, Vector3f(1.0f, 0.0f, 2.0f));
    EXPECT_EQ(hit.normal, Vector3f(0.0f, 1.0f, 0.0f));
    EXPECT_EQ(hit.surface, 0);
    // The query fills point, normal and surface but leaves parameter to the caller; the starting
    // 1.1 must survive.
    EXPECT_EQ(hit.parameter, 1.1f);
}

TEST(TerrainQuadtreeTest, QueriesBeforeBuildFindNoTerrain)
{
    TerrainQuadtree tree;
    tree.AddMesh(FlatTriangle(2.0f));
    Vector3f normal(7, 7, 7);
    int id = 7;
    // There is no root yet. Both forms return 0 here, unlike an empty leaf in a built tree, where
    // the approximate form gives a hugely negative height.
    EXPECT_EQ(tree.HeightAt(Vector3f::ZERO, normal, id, true), 0.0f);
    EXPECT_EQ(tree.HeightAt(Vector3f::ZERO, normal, id, false), 0.0f);
    EXPECT_EQ(normal, Vector3f(7, 7, 7));
    SurfaceContact out;
    EXPECT_FALSE(tree.ContactAt(Vector3f(0, 1, 0), out));
    GroundHit hit;
    EXPECT_FALSE(tree.HeightAndNormal(hit, Vector3f::ZERO, Vector3f(0, -1, 0), 1.0f, -1));
    Vector3f low, high;
    EXPECT_EQ(tree.FindLeafBounds(Vector3f::ZERO, low, high), nullptr);

    // Built without any triangle: four empty leaves, and still no terrain.
    TerrainQuadtree empty;
    empty.Build();
    // Building without triangles still makes a root, so the queries below go through a real walk
    // and end in an empty leaf.
    ASSERT_NE(empty.GetRoot(), nullptr);
    EXPECT_EQ(empty.HeightAt(Vector3f::ZERO, normal, id, true), 0.0f);
    EXPECT_FALSE(empty.HeightAndNormal(hit, Vector3f::ZERO, Vector3f(0, -1, 0), 1.0f, -1));
}

TEST(TerrainQuadtreeTest, AddMeshMovesVerticesToTheWorldAndSkipsTrianglesWithBadIndices)
{
    // Eight indices: 0, 1, 2 is a good triangle; 0, 1, 3 names vertex 3 where only 0 to 2 exist;
    // the last two do not make up a triangle and are not part of the logged count.
    Pointer<TriMesh> mesh = MakeMesh({{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}, {0, 1, 2, 0, 1, 3, 2, 1});
    mesh->SetName("slope");
    mesh->world.SetTranslate(Vector3f(10.0f, 5.0f, 0.0f));
    mesh->world.SetUniformScale(2.0f);
    TerrainQuadtree tree;
    // The capture has to exist before AddMesh, which writes the line while it runs.
    LineCapture log;
    tree.AddMesh(mesh);
    EXPECT_EQ(tree.GetTriangleCount(), 1);
    // The mesh's scale is applied before its shift: (0, 0, 1) * 2 + (10, 5, 0) = (10, 5, 2).
    EXPECT_EQ(tree.GetVertices()[1], Vector3f(10.0f, 5.0f, 2.0f));
    EXPECT_EQ(tree.GetVertices()[2], Vector3f(12.0f, 5.0f, 0.0f));
    EXPECT_EQ(log.Lines(),
              std::vector<std::string>{"terrain mesh slope: 1 triangles name no vertex, left out"});
}

TEST(TerrainQuadtreeTest, OverlapsRectTellsEveryWayATriangleMeetsARectangle)
{
    const struct
    {
        const char* what;
        // In the row where only the boxes overlap, the near edge is at z of about 2.45 where x =
        // 1, well above the rectangle's top at 1. The parallel row misses the rectangle too, yet
        // true is expected: the test may report too much but not too little.
        std::vector<Vector3f> triangle;
        bool overlaps;
    } cases[] = {
        {"beside", {{5, 0, 0}, {5, 0, 1}, {6, 0, 0}}, false},
        {"vertex inside", {{0.5f, 0, 0.5f}, {0.5f, 0, 3}, {3, 0, 0.5f}}, true},
        {"vertex on the border", {{1, 0, 1}, {1, 0, 3}, {3, 0, 1}}, true},
        {"covering the rectangle", {{-5, 0, -5}, {-5, 0, 10}, {10, 0, -5}}, true},
        {"a sliver through it", {{-1, 0, 0.4f}, {-1, 0, 0.6f}, {3, 0, 0.5f}}, true},
        {"boxes overlap, shapes do not", {{0.95f, 0, 2.5f}, {2.5f, 0, 0.9f}, {3, 0, 3}}, false},
        // An edge parallel to a tested segment gives a singular system,
        // which counts as crossing: boxes that overlap are enough then.
        {"parallel edge", {{0.9f, 0, 3}, {3, 0, 0.9f}, {3, 0, 3}}, true},
    };
    TerrainQuadtree tree;
    for (const auto& c : cases)
        tree.AddMesh(MakeMesh(c.triangle, {0, 1, 2}));
    // Case i is looked up as triangle i, which holds only if none was dropped for lack of area. A
    // wrong count stops the test before an index goes astray. Build is not needed, because
    // OverlapsRect works on the triangle alone.
    ASSERT_EQ(tree.GetTriangleCount(), 7);
    const Vector3f qmin(0, 0, 0), qmax(1, 0, 1);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(tree.OverlapsRect(*tree.GetTriangles()[i], qmin, qmax), cases[i].overlaps) << cases[i].what;
}

TEST(TerrainQuadtreeTest, BuildOfAHeightFieldLogsProgressAndFillsEveryLeafAtDepthEight)
{
    // Set before Build, since the progress lines are written only at the raised level.
    PhysicsDebugLevel debug;
    // 50 x 50 cells: 5000 triangles.
    TerrainQuadtree tree;
    EXPECT_EQ(tree.GetFreeLeafCapacity(), 1100);
    EXPECT_EQ(tree.GetFreeNodeCapacity(), 1100);
    tree.AddMesh(MakeHeightField(50, 50, 2.0f));
    ASSERT_EQ(tree.GetTriangleCount(), 5000);
    LineCapture log;
    tree.Build();

    const std::vector<std::string> lines = log.Lines();
    // A line is written before triangles 0, 1000, 2000, 3000 and 4000; reaching 5000 writes none.
    ASSERT_EQ(lines.size(), 5u);
    for (std::size_t k = 0; k < lines.size(); ++k)
    {
        unsigned done = 0, total = 0, leafCount = 0;
        double perLeaf = 0.0, error = 0.0;
        // All five values must be read, so the wording between them is checked along the way. The
        // leading numbers are unsigned, the two averages doubles.
        ASSERT_EQ(std::sscanf(lines[k].c_str(), "%u/%u leaves: %u avgtriangles: %lf avgerror %lf", &done,
                              &total, &leafCount, &perLeaf, &error),
                  5)
            << lines[k];
        EXPECT_EQ(done, 1000 * k);
        EXPECT_EQ(total, 5000u);
        EXPECT_GT(leafCount, 0u);
        EXPECT_GE(perLeaf, 1.0);
        // Six decimals, as %f writes them.
        const std::string tail = lines[k].substr(lines[k].rfind(' ') + 1);
        // From the point to the end there are seven characters, the point and six digits.
        EXPECT_EQ(tail.size() - tail.find('.'), 7u) << lines[k];
    }

    int leaves = 0, filled = 0;
    float highest = -FLT_MAX;
    ForEachLeaf(tree.GetRoot(), 0,
                [&](const QuadtreeLeaf& leaf, int depth)
                {
                    ++leaves;
                    if (leaf.triangles.GetQuantity() > 0)
                    {
                        ++filled;
                        // In keep-all mode the splitting goes on to depth 8 wherever there is a
                        // triangle, so filled leaves share one size. Empty ones may hang higher up
                        // and are not checked.
                        EXPECT_EQ(depth, 8);
                    }
                    highest = std::fmax(highest, leaf.maxHeight);
                });
    EXPECT_GT(filled, 0);
    // The pools: every node and leaf came from a block of 1000, the rest is
    // still free; keep-all mode never returns a leaf.
    EXPECT_EQ(tree.GetFreeLeafCount() + leaves, 1000 * tree.GetLeafBlockCount());
    // The same balance for the nodes: those still free plus those reachable from the root make up
    // the allotted blocks. A node lost on the way would leave the sum short.
    EXPECT_EQ(tree.GetFreeNodeCount() + CountNodes(tree.GetRoot()), 1000 * tree.GetNodeBlockCount());
    // The root knows the highest terrain point.
    float top = -FLT_MAX;
    for (int i = 0; i < tree.GetVertices().GetQuantity(); ++i)
        top = std::fmax(top, tree.GetVertices()[i].y);
    EXPECT_NEAR(highest, top, 1e-4f);
    // Exact, because the root's value is the maximum of the very numbers gathered from the leaves.
    // The comparison with the vertices above allows a small difference instead.
    EXPECT_EQ(tree.GetRoot()->maxHeight, highest);
}

namespace
{

// Two overlapping height fields, kept whole with keepAll, else in leaves
// fitted two levels down and split below.
void BuildOverlappingFields(TerrainQuadtree& tree, bool keepAll)
{
    // The settings have to be in place before Build, which reads them while it sorts the triangles
    // in.
    tree.keepAll = keepAll;
    if (!keepAll)
    {
        tree.maxDepth = 2;
        tree.splitDepth = 7;
    }
    // Covers x 0 to 30 and z 0 to 18. The second field covers x 6 to 18 and z 3 to 15 and is added
    // later, so inside that square both lie under a point and the first field's triangles must
    // win.
    tree.AddMesh(MakeHeightField(20, 12, 1.5f));
    tree.AddMesh(MakeHeightField(
        4, 4, 3.0f, [](float x, float) { return 3.0f + 0.1f * x; }, 6.0f, 3.0f));
    tree.Build();
}

} // namespace

TEST(TerrainQuadtreeTest, ExactHeightsAreThoseOfTheFirstTriangleUnderThePoint)
{
    for (bool keepAll : {true, false})
    {
        TerrainQuadtree tree;
        BuildOverlappingFields(tree, keepAll);
        int checked = 0;
        // The probes begin and end one unit outside the larger field, so points without ground are
        // among them.
        for (float x = -1.0f; x <= 31.0f; x += 0.37f)
        {
            for (float z = -1.0f; z <= 19.0f; z += 0.41f)
            {
                const Vector3f p(x, 50.0f, z);
                float expected = 0.0f;
                const bool found = BruteForceHeight(tree, p, expected);
                Vector3f normal;
                int id = 0;
                // Exact equality is expected although the tree takes another way: both use the
                // same triangle and the same order of operations. Without a triangle the height is
                // 0, and the bool of the next query has to agree.
                EXPECT_EQ(tree.HeightAt(p, normal, id, true), found ? expected : 0.0f) << x << " " << z;
                GroundHit hit;
                EXPECT_EQ(tree.HeightAndNormal(hit, p, Vector3f(0, -1, 0), 100.0f, -1), found);
                checked += found;
            }
        }
        EXPECT_GT(checked, 1000) << keepAll;
    }
}

TEST(TerrainQuadtreeTest, ContactsAndExactHeightsAreThoseOfTheFirstTriangleUnderThePoint)
{
    // Two overlapping fields: leaves of more than four triangles, where the
    // first triangle under a point may come after others that miss it.
    for (bool keepAll : {true, false})
    {
        TerrainQuadtree tree;
        BuildOverlappingFields(tree, keepAll);
        const Vector3f* v = tree.GetVertices().GetArray();
        int hits = 0;
        int misses = 0;
        // Made anew for each tree, and shared below by ContactAt and HeightAt, so each can pick up
        // a leaf that the other stored.
        TerrainQuadtree::LeafRange near;
        for (float x = -1.0f; x <= 31.0f; x += 0.37f)
        {
            for (float z = -1.0f; z <= 19.0f; z += 0.41f)
            {
                for (float y : {-2.0f, 1.0f, 4.0f})
                {
                    const Vector3f p(x, y, z);
                    // Found by a plain scan in adding order, without the tree, and kept as a
                    // pointer because the normal, id and vertex are needed for what follows.
                    const TerrainTriangle* first = nullptr;
                    for (int t = 0; t < tree.GetTriangles().GetQuantity() && !first; ++t)
                    {
                        if (tree.ContainsXZ(*tree.GetTriangles()[t], p))
                            first = tree.GetTriangles()[t];
                    }
                    SurfaceContact contact;
                    contact.id = -7;
                    const bool hit = tree.ContactAt(p, contact, near);
                    if (!first)
                    {
                        EXPECT_FALSE(hit) << x << " " << z;
                        // With no triangle over the point the contact must be left as it came in,
                        // here with its id of -7.
                        EXPECT_EQ(contact.id, -7) << x << " " << z;
                        continue;
                    }
                    // The distance to the plane along the normal, positive when p is beneath
                    // ground that faces up. A depth of exactly 0 is not a hit.
                    const float depth = first->normal.Dot(v[first->i0] - p);
                    EXPECT_EQ(hit, depth > 0.0f) << x << " " << y << " " << z;
                    EXPECT_EQ(contact.depth, depth) << x << " " << y << " " << z;
                    EXPECT_EQ(contact.normal, first->normal) << x << " " << y << " " << z;
                    EXPECT_EQ(contact.id, first->id);
                    EXPECT_EQ(contact.point, p);
                    // The exact height comes from the same triangle.
                    Vector3f normal;
                    int id = -7;
                    const Vector3f& n = first->normal;
                    EXPECT_EQ(tree.HeightAt(p, normal, id, true, near),
                              p.y + (n.Dot(v[first->i0]) - n.Dot(p)) / n.y);
                    EXPECT_EQ(normal, n);
                    EXPECT_EQ(id, first->id);
                    (hit ? hits : misses) += 1;
                }
            }
        }
        // Both counts have to be large, so that neither the hits nor the misses rest on a few
        // lucky probes.
        EXPECT_GT(hits, 1000) << keepAll;
        EXPECT_GT(misses, 1000) << keepAll;
    }
}

TEST(TerrainQuadtreeTest, WithoutKeepAllLeavesAreFittedAndSplitBelowMaxDepth)
{
    TerrainQuadtree tree;
    tree.keepAll = false;
    // Leaves are first made at depth 1 and may then be split down to depth 6 where their plane
    // fits badly.
    tree.maxDepth = 1;
    tree.splitDepth = 6;
    tree.AddMesh(MakeHeightField(16, 16, 1.0f));
    tree.Build();
    int deepest = 0, fittedLeaves = 0, leaves = 0;
    ForEachLeaf(tree.GetRoot(), 0,
                [&](const QuadtreeLeaf& leaf, int depth)
                {
                    ++leaves;
                    deepest = depth > deepest ? depth : deepest;
                    // An empty leaf has no plane to fit, so the checks on fitting are skipped for
                    // it.
                    if (leaf.triangles.GetQuantity() == 0)
                        return;
                    EXPECT_TRUE(leaf.fitted);
                    ++fittedLeaves;
                    // A leaf left with five or more triangles above the split depth
                    // fits within the threshold.
                    if (depth < tree.splitDepth && leaf.triangles.GetQuantity() >= 5)
                    {
                        EXPECT_LE(std::fabs(leaf.fitError), tree.threshold);
                    }
                });
    // Deeper than maxDepth = 1 means that splitting took place; without it the remaining checks
    // would prove little.
    EXPECT_GT(deepest, 1);
    EXPECT_LE(deepest, tree.splitDepth);
    EXPECT_GT(fittedLeaves, 0);
    // Split leaves went back to the pool.
    EXPECT_EQ(tree.GetFreeLeafCount() + leaves, 1000 * tree.GetLeafBlockCount());
}

TEST(TerrainQuadtreeTest, LeafBoundsNarrowToTheLeafAndCarryThePlaneHeight)
{
    TerrainQuadtree tree;
    tree.AddMesh(MakeHeightField(8, 8, 1.0f, [](float x, float z) { return 0.5f * x + 0.25f * z; }));
    tree.Build();
    Vector3f low, high;
    const QuadtreeLeaf* leaf = tree.FindLeafBounds(Vector3f(3.3f, 0.0f, 5.1f), low, high);
    ASSERT_NE(leaf, nullptr);
    // The terrain is 8 wide and the leaf 8 / 512 = 0.015625, so the bounds have shrunk from the
    // whole square to the one leaf around the point.
    EXPECT_FLOAT_EQ(high.x - low.x, 8.0f / 512.0f);
    EXPECT_FLOAT_EQ(high.z - low.z, 8.0f / 512.0f);
    EXPECT_LE(low.x, 3.3f);
    EXPECT_GE(high.x, 3.3f);
    // The y of both corners is the leaf plane's height at the middle of the leaf, not a lowest and
    // a highest value. The ground is one plane, so the formula 0.5x + 0.25z gives it directly.
    EXPECT_NEAR(low.y, 0.5f * (low.x + high.x) / 2 + 0.25f * (low.z + high.z) / 2, 1e-4f);
    EXPECT_EQ(low.y, high.y);
}

// Leaf ranges kept by a caller outlive the tree they came from: after the
// tree is built again, or handed to another tree over the same ground, the
// answers are that tree's own walk.
// A body's probes over a leaf corner come from up to four leaves by turns,
// and a fifth leaf pushes out the one met longest ago: whichever kept leaf
// answers, the answer is the walk's.
TEST(TerrainQuadtreeTest, ProbesTakingFiveLeavesByTurnsGetTheWalksAnswers)
{
    TerrainQuadtree tree;
    tree.AddMesh(MakeHeightField(
        8, 8, 1.0f, [](float x, float z) { return 0.25f * std::cos(1.5f * x) - 0.1f * z; }, -4.0f, -4.0f));
    tree.Build();
    // Around the corner at (0, 0), and one leaf further out.
    const Vector3f around[] = {{0.3f, 1.0f, 0.3f},
                               {-0.3f, 1.0f, 0.3f},
                               {-0.3f, 1.0f, -0.3f},
                               {0.3f, 1.0f, -0.3f},
                               {2.7f, 1.0f, 2.7f}};
    // Each row lists indices into the five places: the four around the corner by turns, the same
    // in mixed order, the far place after nearly every other, and the far place first. The rows
    // differ in which leaf has waited longest when a new one arrives.
    const int orders[][8] = {
        {0, 1, 2, 3, 0, 1, 2, 3},
        {3, 2, 1, 0, 0, 2, 1, 3},
        {0, 4, 1, 4, 2, 4, 3, 0},
        {4, 0, 1, 2, 3, 4, 3, 1},
    };
    // Kept across all rows, so each row starts with the leaves that the one before it left behind.
    TerrainQuadtree::LeafRange near;
    for (const auto& order : orders)
    {
        for (const int k : order)
        {
            // A leaf is 8 / 512 = 0.0156 wide, so a nudge of 0.05 moves the probe about three
            // leaves on. The nudged probes thus bring in further leaves and put more pressure on
            // the few that are kept.
            for (const float nudge : {0.0f, 0.05f, -0.05f})
            {
                const Vector3f p(around[k].x + nudge, around[k].y, around[k].z - nudge);
                SurfaceContact walked;
                walked.id = -1;
                SurfaceContact ranged = walked;
                ASSERT_EQ(tree.ContactAt(p, ranged, near), tree.ContactAt(p, walked)) << p.x << " " << p.z;
                EXPECT_EQ(ranged.id, walked.id) << p.x << " " << p.z;
                EXPECT_EQ(ranged.normal, walked.normal) << p.x << " " << p.z;
                EXPECT_EQ(std::memcmp(&ranged.depth, &walked.depth, sizeof walked.depth), 0)
                    << p.x << " " << p.z;
            }
        }
    }
}

TEST(TerrainQuadtreeTest, LeafRangesOfAnotherTreeOrAnEarlierBuildAreNotTaken)
{
    // Returns a function that carries its own copy of height, so it can still be called after
    // slope has returned.
    const auto slope = [](float height)
    { return [height](float x, float z) { return height + 0.1f * x + 0.05f * z; }; };
    // The last probe repeats the first, so it comes back to a leaf that was met before; the second
    // lies close to the first and the third far off.
    const std::vector<Vector3f> probes = {Vector3f(0.3f, -1.0f, 0.4f), Vector3f(0.35f, -1.0f, 0.45f),
                                          Vector3f(-2.2f, -1.0f, 1.7f), Vector3f(0.3f, -1.0f, 0.4f)};
    const auto expectWalk = [&probes](const TerrainQuadtree& tree, TerrainQuadtree::LeafRange& near)
    {
        for (const Vector3f& p : probes)
        {
            SurfaceContact walked;
            SurfaceContact ranged;
            // The range is updated by each call and handed on, so from the second probe on it may
            // hold leaves of this tree mixed with older ones.
            ASSERT_EQ(tree.ContactAt(p, ranged, near), tree.ContactAt(p, walked)) << p.x << " " << p.z;
            EXPECT_EQ(ranged.normal, walked.normal) << p.x << " " << p.z;
            EXPECT_EQ(std::memcmp(&ranged.depth, &walked.depth, sizeof walked.depth), 0) << p.x << " " << p.z;
        }
    };

    // Another tree: the same ground at another height and slope.
    TerrainQuadtree first;
    first.AddMesh(MakeHeightField(8, 8, 1.0f, slope(0.0f), -4.0f, -4.0f));
    first.Build();
    TerrainQuadtree::LeafRange near;
    expectWalk(first, near);
    {
        // Covers the same x/z square as the first tree, so its leaves have the same borders.
        // Coordinates alone cannot tell the kept leaves apart; the range has to know which tree
        // they belong to.
        TerrainQuadtree other;
        other.AddMesh(MakeHeightField(
            8, 8, 1.0f, [](float x, float) { return 2.0f - 0.2f * x; }, -4.0f, -4.0f));
        other.Build();
        // After this block other is destroyed while near still holds what was stored from it. The
        // next use of near must not follow that.
        expectWalk(other, near);
    }

    // The first tree built again with more ground: its leaves are new.
    first.AddMesh(MakeHeightField(8, 8, 1.0f, slope(1.0f), -4.0f, 4.0f));
    // The added field reaches to z = 12, so the square grows from 8 to 16 a side and the leaves
    // double in width. Borders remembered from the first build no longer match any leaf.
    first.Build();
    expectWalk(first, near);
    // The second pass starts with ranges that the rebuilt tree filled in, so its own leaves are
    // taken up as well and not only the old ones refused.
    expectWalk(first, near);
}
