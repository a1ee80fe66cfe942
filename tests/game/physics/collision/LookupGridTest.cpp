/*
 * Tests the grid of precomputed contacts that a collision shape keeps around itself, together with
 * the sample points along its mesh edges. Building the grid fills the cells, the mesh and the edge
 * samples, so each test prepares its shape before reading them. A lookup finds the cell of a
 * point, takes the plane stored there and measures the depth anew for the point itself. The last
 * test checks that preparing the shared resources does this for each shape and builds the terrain
 * quadtree.
 */
#include "game/physics/TerrainTestSupport.h"
#include "game/physics/collision/BoxShape.h"
#include "game/physics/collision/CollisionResources.h"
#include "game/physics/collision/EllipsoidShape.h"
#include "game/physics/quadtree/TerrainQuadtree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace Fm3;

namespace
{

// Prepares the shape as the rig's resources do: cells of a quarter of its box.
void PrepareQuarterGrid(CollisionShape& shape)
{
    // The bounds hold the three minima first and then the three maxima, so entries three apart
    // give the extent of one axis.
    float box[6];
    shape.ComputeBounds(Vector3f::ZERO, Matrix3f::IDENTITY, box);
    shape.BuildLookupGrid((box[3] - box[0]) * 0.25f, (box[4] - box[1]) * 0.25f, (box[5] - box[2]) * 0.25f);
}

} // namespace

TEST(LookupGridTest, QuarterCellsGiveSixCellsAnAxisAndSevenWhereRoundingPushesAbove)
{
    const struct
    {
        float a, b, c;
        int nx, ny, nz;
    } cases[] = {
        {1.0f, 1.0f, 1.0f, 6, 6, 6},
        {0.5f, 2.0f, 0.25f, 6, 6, 6},
        // 2a / (0.5a) comes out as 6.0000005 for a = 0.87.
        {0.87f, 1.0f, 1.0f, 7, 6, 6},
    };
    for (const auto& c : cases)
    {
        EllipsoidShape shape(c.a, c.b, c.c);
        PrepareQuarterGrid(shape);
        EXPECT_EQ(shape.cellCount[0], c.nx) << c.a;
        EXPECT_EQ(shape.cellCount[1], c.ny) << c.b;
        EXPECT_EQ(shape.cellCount[2], c.nz) << c.c;
        EXPECT_EQ(shape.cells.GetQuantity(), c.nx * c.ny * c.nz);
        // The grid starts one cell before the shape. For a radius of 1 the cells are 0.5 wide and
        // run from -1.5 to 1.5, which makes six: four across the shape and one of margin at each
        // end.
        EXPECT_EQ(shape.gridOrigin, Vector3f(-c.a - 0.5f * c.a, -c.b - 0.5f * c.b, -c.c - 0.5f * c.c));
    }
}

TEST(LookupGridTest, CellsHoldTheContactOfTheirCentresXFastest)
{
    BoxShape box(1.0f, 1.0f, 1.0f);
    PrepareQuarterGrid(box);
    ASSERT_EQ(box.cellCount[0], 6);
    // The index is x + 6 * (y + 6 * z). The origin lies 1.5 from the grid's corner, and 1.5 / 0.5
    // puts it in cell 3 on each axis. A step of one cell adds 1 along x, 6 along y and 36 along z.
    EXPECT_EQ(box.GetCellIndex(Vector3f::ZERO), 3 + 6 * (3 + 6 * 3));
    EXPECT_EQ(box.GetCellIndex(Vector3f(-1.4f, -1.4f, -1.4f)), 0);
    EXPECT_EQ(box.GetCellIndex(Vector3f(-0.9f, -1.4f, -1.4f)), 1);
    EXPECT_EQ(box.GetCellIndex(Vector3f(-1.4f, -0.9f, -1.4f)), 6);
    EXPECT_EQ(box.GetCellIndex(Vector3f(-1.4f, -1.4f, -0.9f)), 36);
    // Cell (4, 3, 3) has its centre at (0.75, 0.25, 0.25).
    const SurfaceContact& cell = box.cells[4 + 6 * (3 + 6 * 3)];
    EXPECT_EQ(cell.point, Vector3f(0.75f, 0.25f, 0.25f));
    EXPECT_EQ(cell.normal, Vector3f(1.0f, 0.0f, 0.0f));
    // The centre is nearest to the +x face, 1 - 0.75 away.
    EXPECT_EQ(cell.depth, 0.25f);

    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Converting a NaN or a value as large as 1e30 to int is undefined in C++, so an answer of -1
    // depends on checking the range while the value is still a float.
    EXPECT_EQ(box.GetCellIndex(Vector3f(nan, 0.0f, 0.0f)), -1);
    EXPECT_EQ(box.GetCellIndex(Vector3f(0.0f, 0.0f, 1e30f)), -1);
}

TEST(LookupGridTest, LookupMeasuresTheDepthAgainOnTheCellsPlane)
{
    BoxShape box(1.0f, 1.0f, 1.0f);
    PrepareQuarterGrid(box);
    SurfaceContact out;
    // The point falls in cell (4, 3, 3), whose stored depth is 0.25. Measured from the point to
    // the plane x = 1 the depth is 0.1 instead.
    ASSERT_TRUE(box.LookupContact(Vector3f(0.9f, 0.0f, 0.0f), out));
    EXPECT_TRUE(out.hit);
    EXPECT_EQ(out.normal, Vector3f(1.0f, 0.0f, 0.0f));
    EXPECT_NEAR(out.depth, 0.1f, 1e-6f);
    EXPECT_EQ(out.point, Vector3f(0.9f, 0.0f, 0.0f));

    // The sphere: p = (0.3, 0.4, 0.1) lies in the cell centred on (0.25,
    // 0.25, 0.25), whose plane is the tangent plane along that centre's
    // direction.
    EllipsoidShape sphere(1.0f, 1.0f, 1.0f);
    PrepareQuarterGrid(sphere);
    const Vector3f p(0.3f, 0.4f, 0.1f);
    const Vector3f centre(0.25f, 0.25f, 0.25f);
    SurfaceContact atCentre, looked;
    sphere.ComputeSurfaceContact(centre, atCentre);
    ASSERT_TRUE(sphere.LookupContact(p, looked));
    EXPECT_EQ(looked.normal, atCentre.normal);
    // The stored depth is shifted by the way from the cell's centre to p along the normal. The
    // result is about 0.538, while the true depth is 1 - |p|, about 0.490: the tangent plane lies
    // outside the sphere, so the lookup is an approximation.
    EXPECT_EQ(looked.depth, atCentre.depth + atCentre.normal.Dot(centre - p));
    // On the unit sphere that plane is n . x = 1.
    EXPECT_NEAR(looked.depth, 1.0f - atCentre.normal.Dot(p), 1e-5f);
    EXPECT_TRUE(looked.hit);
    EXPECT_EQ(looked.point, p);
}

TEST(LookupGridTest, LookupOutsideTheShapeAnswersFalseAndLeavesTheRecord)
{
    EllipsoidShape sphere(1.0f, 1.0f, 1.0f);
    PrepareQuarterGrid(sphere);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The first point lies inside the grid but outside the sphere, as its squares sum to 1.28. The
    // second is on the surface, which counts as outside.
    for (const Vector3f& p :
         {Vector3f(0.8f, 0.8f, 0.0f), Vector3f(1.0f, 0.0f, 0.0f), Vector3f(nan, 0.0f, 0.0f)})
    {
        SurfaceContact out;
        // Each field gets a value of its own beforehand, so that any write by a failed lookup
        // would show.
        out.hit = true;
        out.normal = Vector3f(7.0f, 7.0f, 7.0f);
        out.point = Vector3f(8.0f, 8.0f, 8.0f);
        out.depth = 9.0f;
        out.id = 10;
        EXPECT_FALSE(sphere.LookupContact(p, out));
        EXPECT_TRUE(out.hit);
        EXPECT_EQ(out.normal, Vector3f(7.0f, 7.0f, 7.0f));
        EXPECT_EQ(out.point, Vector3f(8.0f, 8.0f, 8.0f));
        EXPECT_EQ(out.depth, 9.0f);
        EXPECT_EQ(out.id, 10);
    }
}

TEST(LookupGridTest, EdgeSamplesEveryTenthOfAUnit)
{
    // Edge 0 of a box runs along x over 2a.
    const struct
    {
        // The sample count is the edge length over 0.1, rounded down, and the fraction is one over
        // the count plus one. A half extent of 0.04 gives an edge of 0.08, hence no samples and a
        // fraction of 1.
        float halfX;
        int samples;
        float fraction;
    } cases[] = {
        // 1.0 / 0.1 is 9.99999985, stored as the float 10.0: 11 parts.
        {0.5f, 10, 1.0f / 11.0f},
        {0.05f, 1, 0.5f},
        {0.04f, 0, 1.0f},
        {1.0f, 20, 1.0f / 21.0f},
    };
    for (const auto& c : cases)
    {
        BoxShape box(c.halfX, 1.0f, 1.0f);
        PrepareQuarterGrid(box);
        // Edges are stored as index pairs, so 48 entries make 24 edges, each with one count and
        // one fraction.
        ASSERT_EQ(box.edges.GetQuantity(), 48);
        ASSERT_EQ(box.edgeSampleCounts.GetQuantity(), 24);
        ASSERT_EQ(box.edgeFractions.GetQuantity(), 24);
        EXPECT_EQ(box.edgeSampleCounts[0], c.samples) << c.halfX;
        EXPECT_EQ(box.edgeFractions[0], c.fraction) << c.halfX;
    }
    EllipsoidShape sphere(1.0f, 1.0f, 1.0f);
    PrepareQuarterGrid(sphere);
    EXPECT_EQ(sphere.vertices.GetQuantity(), 18);
    EXPECT_EQ(sphere.edgeSampleCounts.GetQuantity(), 36);
}

TEST(LookupGridTest, AShapeWithoutExtentGetsNoGridAndFindsNothing)
{
    // The extent along y is zero, and so is the cell size derived from it, which leaves nothing to
    // divide the grid by. Lookups then have to answer false even at the centre.
    BoxShape flat(1.0f, 0.0f, 1.0f);
    PrepareQuarterGrid(flat);
    EXPECT_EQ(flat.cells.GetQuantity(), 0);
    SurfaceContact out;
    EXPECT_FALSE(flat.LookupContact(Vector3f::ZERO, out));
}

TEST(CollisionResourcesTest, PrepareGridsEveryShapeAndBuildsEveryQuadtree)
{
    CollisionResources resources;
    resources.shapes.Append(new BoxShape(0.4f, 0.2f, 0.7f));
    resources.shapes.Append(new EllipsoidShape(0.3f, 0.5f, 0.3f));
    auto* terrain = new TerrainQuadtree();
    // The mesh goes in before Prepare, which builds the tree from what it holds by then.
    terrain->AddMesh(TerrainTesting::MakeHeightField(4, 4, 1.0f));
    resources.quadtrees.Append(terrain);
    resources.Prepare();
    for (int i = 0; i < 2; ++i)
    {
        const CollisionShape& shape = *resources.shapes[i];
        EXPECT_EQ(shape.cells.GetQuantity(), 6 * 6 * 6) << i;
        EXPECT_GT(shape.vertices.GetQuantity(), 0) << i;
        EXPECT_EQ(shape.edgeFractions.GetQuantity() * 2, shape.edges.GetQuantity()) << i;
    }
    ASSERT_NE(terrain->GetRoot(), nullptr);
    Vector3f normal;
    // Starts at -1 so that the 0 expected below must have been written by the height query.
    int id = -1;
    EXPECT_NEAR(terrain->HeightAt(Vector3f(2.5f, 10.0f, 1.5f), normal, id, true),
                TerrainTesting::SlopeHeight(2.5f, 1.5f), 0.2f);
    EXPECT_EQ(id, 0);
}
