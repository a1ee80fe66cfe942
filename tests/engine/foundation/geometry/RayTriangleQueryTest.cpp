/*
 * Checks the ray against triangle query: whether a ray hits, at which ray parameter, and with
 * which vertex weights. A table of rays against a right triangle in the plane z = 0 covers hits
 * from both sides, hits on the border, misses and near-parallel rays. A tilted triangle then
 * confirms that the weights belong to the right vertices, and the last test pins down the answers
 * of the overloads that take extra arguments.
 */
#include "engine/foundation/geometry/RayTriangleQuery.h"

#include <gtest/gtest.h>

using namespace Fm3;

namespace
{

// The unit right triangle in the plane z = 0.
const Triangle unitTriangle(Vector3f(0, 0, 0), Vector3f(1, 0, 0), Vector3f(0, 1, 0));

struct RayCase
{
    const char* name;
    Vector3f origin;
    Vector3f direction;
    bool hit;
    // Measured in lengths of the direction vector, not in distance: from z = 3 with direction (0,
    // 0, -2) the plane is reached at 1.5.
    float rayParameter;
    // Weights of vertex 0, 1 and 2, which add up to 1 on a hit. On the unit triangle b1 is the
    // hit's x, b2 its y and b0 the rest: (0.25, 0.5) gives 0.25, 0.25, 0.5.
    float b0, b1, b2;
};

TEST(RayTriangleQuery, TestAndFindAgreeOnHitsAndMisses)
{
    const RayCase cases[] = {
        {"down through the inside", {0.25f, 0.25f, 1}, {0, 0, -1}, true, 1, 0.5f, 0.25f, 0.25f},
        {"up from below (other winding)", {0.25f, 0.5f, -2}, {0, 0, 1}, true, 2, 0.25f, 0.25f, 0.5f},
        {"unnormalised direction", {0.5f, 0.25f, 3}, {0, 0, -2}, true, 1.5f, 0.25f, 0.5f, 0.25f},
        {"through vertex 1", {1, 0, 1}, {0, 0, -1}, true, 1, 0, 1, 0},
        {"through vertex 2", {0, 1, 5}, {0, 0, -1}, true, 5, 0, 0, 1},
        {"on the hypotenuse", {0.5f, 0.5f, 1}, {0, 0, -1}, true, 1, 0, 0.5f, 0.5f},
        {"in the plane, across the triangle", {-1, 0.25f, 0}, {1, 0, 0}, false, 0, 0, 0, 0},
        // |D.N| of exactly 1e-6 still counts as parallel, though the ray would hit at t = 0.1.
        {"at the parallel tolerance", {0.2f, 0.25f, 1e-7f}, {0.1f, 0, -1e-6f}, false, 0, 0, 0, 0},
        {"pointing away", {0.25f, 0.25f, 1}, {0, 0, 1}, false, 0, 0, 0, 0},
        {"beside edge v0-v2", {-0.1f, 0.5f, 1}, {0, 0, -1}, false, 0, 0, 0, 0},
        {"beside edge v0-v1", {0.5f, -0.1f, 1}, {0, 0, -1}, false, 0, 0, 0, 0},
        {"beyond the hypotenuse", {0.75f, 0.75f, 1}, {0, 0, -1}, false, 0, 0, 0, 0},
    };
    for (const RayCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Ray ray(c.origin, c.direction);
        RayTriangleQuery query(ray, unitTriangle);
        EXPECT_EQ(query.Test(), c.hit);
        ASSERT_EQ(query.Find(), c.hit);
        // After a miss the parameter and weights are not checked, so the zeros in those rows are
        // only fillers.
        if (!c.hit)
            continue;
        EXPECT_NEAR(query.GetRayParameter(), c.rayParameter, 1e-6f);
        EXPECT_NEAR(query.GetTriangleB0(), c.b0, 1e-6f);
        EXPECT_NEAR(query.GetTriangleB1(), c.b1, 1e-6f);
        EXPECT_NEAR(query.GetTriangleB2(), c.b2, 1e-6f);
    }
}

TEST(RayTriangleQuery, WeightsRebuildTheHitPointOnATiltedTriangle)
{
    const Triangle triangle(Vector3f(1, 2, 3), Vector3f(4, 2, 5), Vector3f(2, 6, 1));
    // Three different weights, so that a mix-up of two vertices would show.
    const Vector3f target = 0.2f * triangle.vertex[0] + 0.3f * triangle.vertex[1] + 0.5f * triangle.vertex[2];
    const Vector3f origin(-3, 1, 9);
    // The direction covers half the way to the target, so the hit must come at parameter 2.
    const Ray ray(origin, 0.5f * (target - origin));
    RayTriangleQuery query(ray, triangle);
    ASSERT_TRUE(query.Find());
    EXPECT_NEAR(query.GetRayParameter(), 2.0f, 1e-5f);
    EXPECT_NEAR(query.GetTriangleB0(), 0.2f, 1e-5f);
    EXPECT_NEAR(query.GetTriangleB1(), 0.3f, 1e-5f);
    EXPECT_NEAR(query.GetTriangleB2(), 0.5f, 1e-5f);
}

TEST(IntersectionQuery, TheBaseAndTheUnimplementedFormsAnswerFalse)
{
    const Ray ray(Vector3f(0.25f, 0.25f, 1), Vector3f(0, 0, -1));
    // The same ray as the first row of the table, which does hit the triangle; the false answers
    // below therefore come from the overloads and not from a miss.
    RayTriangleQuery query(ray, unitTriangle);
    const Vector3f still(0, 0, 0);
    EXPECT_FALSE(query.Test(1.0f, still, still));
    EXPECT_FALSE(query.Find(1.0f, still, still));
    EXPECT_EQ(query.GetContactTime(), 0.0f);
    EXPECT_EQ(query.GetIntersectionType(), IntersectionQuery::IT_NONE);
}

} // namespace
