/*
 * Tests the ellipsoid shape: its inertia and bounding radius, the inside test, the search for a
 * surface point whose normal runs through a given point, the globe mesh, and the quick check that
 * another shape is clear of it. The surface contact is tied to the search, since its depth must
 * equal the distance from the point to the found surface point along the found normal. The
 * clearance tests rebuild the probe points of a moving shape and hold the quick answer against
 * testing each of them. A shape needs its lookup grid built before it can be cleared.
 */
#include "game/physics/collision/EllipsoidShape.h"

#include "game/physics/collision/BoxShape.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>
#include <vector>

using namespace Fm3;

namespace
{

// The tolerance is absolute and applies to each component by itself, not to the length of the
// difference.
void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance) << what;
    EXPECT_NEAR(actual.y, expected.y, tolerance) << what;
    EXPECT_NEAR(actual.z, expected.z, tolerance) << what;
}

} // namespace

TEST(EllipsoidShapeTest, ConstructionUsesTheFloatFifth)
{
    const EllipsoidShape shape(1.0f, 2.0f, 3.0f);
    // A solid ellipsoid of unit mass has (b² + c²) / 5 about its x axis, here 13 / 5. The
    // comparison is exact, so the shape has to multiply by the float 0.2 in the same way; a
    // division or a double constant could differ in the last bit.
    EXPECT_EQ(shape.unitInertia(0, 0), (4.0f + 9.0f) * 0.2f);
    EXPECT_EQ(shape.unitInertia(1, 1), (1.0f + 9.0f) * 0.2f);
    EXPECT_EQ(shape.unitInertia(2, 2), (1.0f + 4.0f) * 0.2f);
    EXPECT_EQ(static_cast<double>(0.2f), 0.20000000298023224);
    // The root of 1 + 4 + 9 is the half diagonal of the surrounding box, about 3.74. This is more
    // than the largest radius of 3, so the sphere encloses the box as well.
    EXPECT_EQ(shape.boundingRadius, std::sqrt(14.0f));
    EXPECT_EQ(shape.bands, 5);
    EXPECT_EQ(shape.meridians, 4);
}

TEST(EllipsoidShapeTest, ContainsUsesTheInverseRadii)
{
    // A point is inside while the sum of its squared coordinates, each scaled by the inverse
    // radius, stays below 1. (1, 0.5, 0.25) gives 0.75 and is inside, (1.5, 0.5, 0.25) gives
    // 1.0625 and is not. A point on the surface gives exactly 1 and counts as outside.
    const EllipsoidShape shape(2.0f, 1.0f, 0.5f);
    EXPECT_TRUE(shape.Contains(Vector3f(1.9f, 0.0f, 0.0f)));
    EXPECT_FALSE(shape.Contains(Vector3f(2.0f, 0.0f, 0.0f)));
    EXPECT_FALSE(shape.Contains(Vector3f(0.0f, 0.0f, 0.5f)));
    EXPECT_TRUE(shape.Contains(Vector3f(1.0f, 0.5f, 0.25f)));
    EXPECT_FALSE(shape.Contains(Vector3f(1.5f, 0.5f, 0.25f)));
}

TEST(EllipsoidShapeTest, UnitSphereContactConvergesInOneRound)
{
    const EllipsoidShape sphere(1.0f, 1.0f, 1.0f);
    const Vector3f p(0.3f, 0.4f, 0.0f);
    Vector3f normal, surface;
    // On a unit sphere the normal at any point is the direction from the centre, so the first
    // guess is already final. The point has length 0.5, which gives the normal (0.6, 0.8, 0) and
    // leaves a depth of 0.5.
    EXPECT_EQ(sphere.SearchSurface(p, normal, surface), 1);
    ExpectNear(normal, Vector3f(0.6f, 0.8f, 0.0f), 1e-6f, "normal");
    ExpectNear(surface, Vector3f(0.6f, 0.8f, 0.0f), 1e-6f, "surface point");

    SurfaceContact out;
    EXPECT_TRUE(sphere.ComputeSurfaceContact(p, out));
    EXPECT_NEAR(out.depth, 0.5f, 1e-6f);
    EXPECT_EQ(out.normal, normal);
    // The contact records the queried point, not the surface point found for it.
    EXPECT_EQ(out.point, p);
    EXPECT_EQ(out.id, 0);
}

TEST(EllipsoidShapeTest, ContactOfAStretchedEllipsoidIsAlongItsNormal)
{
    const EllipsoidShape shape(2.0f, 1.0f, 1.0f);
    const Vector3f p(1.0f, 0.3f, 0.2f);
    Vector3f normal, surface;
    const int rounds = shape.SearchSurface(p, normal, surface);
    // With unequal radii the normal direction at p differs from the one at the surface point, so a
    // single round can't settle it.
    EXPECT_GE(rounds, 2);
    EXPECT_LE(rounds, 7);
    // The surface point lies on the ellipsoid, the normal is unit and is
    // the gradient direction there, and p lies on the normal's line.
    const float level = surface.x * surface.x / 4.0f + surface.y * surface.y + surface.z * surface.z;
    EXPECT_NEAR(level, 1.0f, 1e-5f);
    EXPECT_NEAR(normal.Length(), 1.0f, 1e-6f);
    Vector3f gradient(surface.x / 4.0f, surface.y, surface.z);
    gradient.Normalize();
    // This tolerance is much wider than the 1e-5 for lying on the surface, because the normal is
    // reached by iteration and only approximates the gradient there.
    ExpectNear(normal, gradient, 5e-3f, "normal against the gradient");
    SurfaceContact out;
    EXPECT_TRUE(shape.ComputeSurfaceContact(p, out));
    // Exact equality holds only if the contact uses the same normal and surface point as the
    // search. The depth is positive because the surface lies beyond p along the outward normal.
    EXPECT_EQ(out.depth, normal.Dot(surface - p));
    EXPECT_GT(out.depth, 0.0f);
}

TEST(EllipsoidShapeTest, PointsOnAnAxisAndTheCentreGetAUnitNormal)
{
    const EllipsoidShape shape(1.0f, 2.0f, 3.0f);
    const struct
    {
        // On an axis two components of the gradient are zero, and at the centre all three are,
        // which leaves nothing to normalise. The centre is expected to answer +y, so that no NaN
        // gets into the depth.
        const char* what;
        Vector3f point;
        Vector3f normal;
    } cases[] = {
        {"on +x", {0.5f, 0.0f, 0.0f}, {1, 0, 0}},  {"on -x", {-0.5f, 0.0f, 0.0f}, {-1, 0, 0}},
        {"on +y", {0.0f, 1.0f, 0.0f}, {0, 1, 0}},  {"on -y", {0.0f, -1.0f, 0.0f}, {0, -1, 0}},
        {"on +z", {0.0f, 0.0f, 1.0f}, {0, 0, 1}},  {"on -z", {0.0f, 0.0f, -2.0f}, {0, 0, -1}},
        {"centre", {0.0f, 0.0f, 0.0f}, {0, 1, 0}},
    };
    for (const auto& c : cases)
    {
        ExpectNear(shape.SurfaceNormal(c.point), c.normal, 1e-6f, c.what);
        SurfaceContact out;
        EXPECT_TRUE(shape.ComputeSurfaceContact(c.point, out)) << c.what;
        EXPECT_TRUE(std::isfinite(out.depth)) << c.what;
    }
    // The centre lies under the top: depth b.
    SurfaceContact out;
    shape.ComputeSurfaceContact(Vector3f::ZERO, out);
    EXPECT_NEAR(out.depth, 2.0f, 1e-6f);
}

TEST(EllipsoidShapeTest, RayHitMissesAndTheFirstMissKeepsThePoint)
{
    const EllipsoidShape sphere(1.0f, 1.0f, 1.0f);
    // No hit on a unit sphere could write these nines, so finding them afterwards shows that a
    // miss leaves the output alone.
    Vector3f surface(9.0f, 9.0f, 9.0f);
    EXPECT_FALSE(sphere.RayHit(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(0.0f, 5.0f, 0.0f), surface));
    EXPECT_EQ(surface, Vector3f(9.0f, 9.0f, 9.0f));
    EXPECT_TRUE(sphere.RayHit(Vector3f(1.0f, 0.0f, 0.0f), Vector3f(-3.0f, 0.0f, 0.0f), surface));
    EXPECT_EQ(surface, Vector3f(1.0f, 0.0f, 0.0f));

    // A point beside beside a flat ellipsoid: the normal there is nearly
    // vertical and its line misses from the start, so the surface point
    // stays the point and the depth is 0.
    const EllipsoidShape flat(4.0f, 0.25f, 4.0f);
    // The gradient is (30 / 16, 3 / 0.0625), or (1.875, 48), so the normal is about (0.04, 1, 0).
    // Following it down to the height of the ellipsoid still leaves x near 29.9, far beyond the
    // radius of 4.
    const Vector3f beside(30.0f, 3.0f, 0.0f);
    Vector3f normal, found;
    EXPECT_EQ(flat.SearchSurface(beside, normal, found), 1);
    EXPECT_EQ(found, beside);
    SurfaceContact out;
    flat.ComputeSurfaceContact(beside, out);
    EXPECT_EQ(out.depth, normal.Dot(found - beside));
    EXPECT_FALSE(out.hit);
}

TEST(EllipsoidShapeTest, MeshIsAGlobeOfEighteenPointsAndThirtySixEdges)
{
    const EllipsoidShape shape(1.0f, 2.0f, 3.0f);
    Array<Vector3f> vertices;
    Array<int> edges;
    shape.BuildMesh(vertices, edges);
    // Five bands have four rings between them, with four points each, and the two poles make 18.
    // The edge array holds two vertex indices per edge, so 36 edges fill 72 entries.
    ASSERT_EQ(vertices.GetQuantity(), 18);
    ASSERT_EQ(edges.GetQuantity(), 72);
    const float pi = 4.0f * std::atan(1.0f);
    const float theta = pi * 1.0f / 5.0f;
    // Written with the factors in the mesh's order, because the comparison is exact and another
    // grouping could round differently.
    EXPECT_EQ(vertices[0], Vector3f(std::cos(0.0f) * std::sin(theta) * 1.0f, -std::cos(theta) * 2.0f,
                                    std::sin(0.0f) * std::sin(theta) * 3.0f));
    EXPECT_EQ(vertices[16], Vector3f(0.0f, -2.0f, 0.0f));
    EXPECT_EQ(vertices[17], Vector3f(0.0f, 2.0f, 0.0f));
    for (int i = 0; i < 16; ++i)
    {
        const Vector3f& v = vertices[i];
        EXPECT_NEAR(v.x * v.x + v.y * v.y / 4.0f + v.z * v.z / 9.0f, 1.0f, 1e-5f) << i;
    }
    // Band 1 lies below band 4.
    EXPECT_LT(vertices[0].y, vertices[12].y);
    std::vector<std::pair<int, int>> pairs;
    for (int e = 0; e < 72; e += 2)
        pairs.emplace_back(edges[e], edges[e + 1]);
    // Each ring vertex gives one edge up to the next ring, four indices on, and one along its own
    // ring. The last meridian wraps round, so vertex 3 joins 0.
    const std::vector<std::pair<int, int>> firstBand = {{0, 4}, {0, 1}, {1, 5}, {1, 2},
                                                        {2, 6}, {2, 3}, {3, 7}, {3, 0}};
    const std::vector<std::pair<int, int>> firstEight(pairs.begin(), pairs.begin() + 8);
    EXPECT_EQ(firstEight, firstBand);
    // The top ring has no ring above it. Its vertices join the top pole 17 instead, and each
    // meridian also adds the edge from the lowest ring to the bottom pole 16.
    const std::vector<std::pair<int, int>> last = {{12, 13}, {12, 17}, {0, 16}, {13, 14}, {13, 17}, {1, 16},
                                                   {14, 15}, {14, 17}, {2, 16}, {15, 12}, {15, 17}, {3, 16}};
    const std::vector<std::pair<int, int>> lastTwelve(pairs.begin() + 24, pairs.end());
    EXPECT_EQ(lastTwelve, last);
}

namespace
{

// The probes of the collision pass for a moving shape placed in the
// ellipsoid's frame: the mesh vertices, then the points sampled along each
// edge, each the last plus the edge's stride.
std::vector<Vector3f> Probes(const CollisionShape& moving, const Matrix3f& toOther, const Vector3f& offset)
{
    std::vector<Vector3f> probes(static_cast<std::size_t>(moving.vertices.GetQuantity()));
    TransformPoints(toOther, offset, moving.vertices.GetArray(), moving.vertices.GetQuantity(),
                    probes.data());
    for (int e = 0; e < moving.edgeSampleCounts.GetQuantity(); ++e)
    {
        // The end points are copied, since push_back below may reallocate the vector and would
        // leave references dangling.
        const Vector3f a = probes[static_cast<std::size_t>(moving.edges[2 * e])];
        const Vector3f b = probes[static_cast<std::size_t>(moving.edges[2 * e + 1])];
        // The fraction is one over the sample count plus one, so the samples stop short of b. One
        // sample has the fraction 0.5 and falls on the middle of the edge.
        const Vector3f stride = moving.edgeFractions[e] * (b - a);
        Vector3f p = a + stride;
        for (int n = 0; n < moving.edgeSampleCounts[e]; ++n)
        {
            probes.push_back(p);
            p += stride;
        }
    }
    return probes;
}

} // namespace

// Placed at random around a slim ellipsoid, a long thin box and a small
// ellipsoid are cleared only where none of their probes is inside, and
// cleared in most placements whose boxes overlap but whose probes stay out.
TEST(EllipsoidShapeTest, ClearOfHoldsOnlyWhereNoProbeIsInside)
{
    EllipsoidShape other(0.06f, 0.25f, 0.07f);
    other.BuildLookupGrid(0.02f, 0.05f, 0.02f);
    BoxShape board(0.8f, 0.02f, 0.05f);
    board.BuildLookupGrid(0.1f, 0.01f, 0.02f);
    // The board's long edges are sampled.
    ASSERT_GT(Probes(board, Matrix3f::IDENTITY, Vector3f::ZERO).size(),
              static_cast<std::size_t>(board.vertices.GetQuantity()));
    EllipsoidShape knee(0.05f, 0.05f, 0.05f);
    knee.BuildLookupGrid(0.02f, 0.02f, 0.02f);
    // The seed fixes the generator's sequence, but the standard leaves the distribution's
    // arithmetic to the library, so the counts below may shift between platforms.
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const CollisionShape* const movers[] = {&board, &knee};
    for (const CollisionShape* moving : movers)
    {
        int cleared = 0;
        int touching = 0;
        int overlappingBoxes = 0;
        for (int placement = 0; placement < 4000; ++placement)
        {
            Vector3f axis(unit(random), unit(random), unit(random));
            axis.Normalize();
            const Matrix3f toOther(axis, 3.2f * unit(random));
            // For the small ellipsoid this is 0.05 + 0.07, the two half extents along z, so
            // placements range from deep overlap to just touching boxes.
            const float reach = moving == &board ? 0.85f : 0.12f;
            const Vector3f offset(reach * unit(random), 0.4f * unit(random), reach * unit(random));
            const std::vector<Vector3f> probes = Probes(*moving, toOther, offset);
            int inside = 0;
            for (const Vector3f& p : probes)
                inside += other.Contains(p);
            const bool clear = other.ClearOf(*moving, toOther, offset);
            // The check binds in one direction only. Clear with a probe inside would lose a
            // contact, while not clear with no probe inside merely costs the full test.
            ASSERT_FALSE(clear && inside > 0) << placement << ": " << inside << " probes inside";
            cleared += clear;
            touching += inside > 0;
            bool apart = false;
            for (int i = 0; i < 3; ++i)
            {
                // Half the other's box plus the moving box projected onto this axis. For the small
                // ellipsoid on x, unturned, it is 0.06 + 0.05 = 0.11, and an offset beyond that
                // separates the boxes.
                float extent = other.halfExtents[i];
                for (int k = 0; k < 3; ++k)
                    extent += std::fabs(toOther(i, k)) * moving->halfExtents[k];
                apart |= std::fabs((&offset.x)[i]) > extent;
            }
            overlappingBoxes += !apart && inside == 0 && clear;
        }
        // Without these lower bounds a clearance check that always answered false would pass the
        // assertion in the loop.
        EXPECT_GT(touching, 100);
        EXPECT_GT(cleared, 1000);
        EXPECT_GT(overlappingBoxes, 100);
    }
}

// At the edge of the margin, and where the extents are not known or the
// placement is not a number.
TEST(EllipsoidShapeTest, ClearOfKeepsItsMarginAndDoesNotGuess)
{
    EllipsoidShape ball(0.1f, 0.1f, 0.1f);
    ball.BuildLookupGrid(0.02f, 0.02f, 0.02f);
    BoxShape cube(0.02f, 0.02f, 0.02f);
    cube.BuildLookupGrid(0.01f, 0.01f, 0.01f);
    const BoxShape unbuilt(0.02f, 0.02f, 0.02f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Matrix3f turned(Vector3f::UNIT_Z, 0.785398163f);
    struct Case
    {
        const char* name;
        const CollisionShape* moving;
        Matrix3f toOther;
        Vector3f offset;
        bool clear;
    };
    // In the first case the centres are 0.127 apart and the turned cube shows a face to the ball,
    // which leaves a gap of 0.127 - 0.02 - 0.1, about 7 mm. The half millimetre case is apart too,
    // but within the margin, so it must not be cleared. False means "not known to be clear", which
    // also suits missing extents and a NaN offset.
    const Case cases[] = {
        // The ball's box reaches there: only the ball itself is apart.
        {"beyond the ball, inside its box's corner", &cube, turned, {0.09f, 0.09f, 0.0f}, true},
        {"a face 10 mm off", &cube, Matrix3f::IDENTITY, {0.13f, 0.0f, 0.0f}, true},
        {"a face half a millimetre off", &cube, Matrix3f::IDENTITY, {0.1205f, 0.0f, 0.0f}, false},
        {"overlapping", &cube, Matrix3f::IDENTITY, {0.115f, 0.0f, 0.0f}, false},
        {"far off, extents unknown", &unbuilt, Matrix3f::IDENTITY, {1.0f, 0.0f, 0.0f}, false},
        {"not a number", &cube, Matrix3f::IDENTITY, {nan, 0.0f, 0.0f}, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ball.ClearOf(*c.moving, c.toOther, c.offset), c.clear) << c.name;
}
