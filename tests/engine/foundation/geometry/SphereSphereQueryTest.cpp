/*
 * Checks SphereSphereQuery in both its forms: without arguments it tells whether two resting
 * spheres overlap and in which circle their surfaces meet, and with a time limit and two
 * velocities it tells when and where moving spheres touch. Both tests walk a table of cases,
 * compare the answers of Test and Find, and read the stored result only after Find has returned
 * true.
 */
#include "engine/foundation/geometry/SphereSphereQuery.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Fm3;

namespace
{

void ExpectPoint(const Vector3f& actual, const Vector3f& expected, float tolerance = 1e-5f)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

TEST(SphereSphereQuery, CircleOfIntersection)
{
    struct Case
    {
        const char* name;
        Sphere sphere0, sphere1;
        bool overlap;
        // Kept apart from overlap because a sphere inside another, or equal to it, overlaps
        // without a circle of intersection.
        bool circle;
        Vector3f center;
        float radius;
    } const cases[] = {
        {"touching in one point", {{0, 0, 0}, 1}, {{2, 0, 0}, 1}, true, true, {1, 0, 0}, 0},
        {"equal, overlapping", {{0, 0, 0}, 1}, {{0, 1, 0}, 1}, true, true, {0, 0.5f, 0}, std::sqrt(0.75f)},
        {"unequal, overlapping",
         {{1, 1, 1}, 2},
         {{1, 1, 4}, std::sqrt(7.0f)},
         true,
         true,
         {1, 1, 2},
         std::sqrt(3.0f)},
        {"apart", {{0, 0, 0}, 1}, {{3, 0, 0}, 1}, false, false, {}, 0},
        {"one inside, not touching", {{0, 0, 0}, 3}, {{0.5f, 0, 0}, 1}, true, false, {}, 0},
        {"one centre, equal radii", {{1, 2, 3}, 1}, {{1, 2, 3}, 1}, true, false, {}, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SphereSphereQuery query(c.sphere0, c.sphere1);
        EXPECT_EQ(query.Test(), c.overlap);
        // Ends the test on a mismatch, so GetCircle is not read without a found circle. In the
        // unequal case the centres are 3 apart: the plane lies (9 + 4 - 7) / 6 = 1 from the first
        // centre, and the radius is sqrt(4 - 1).
        ASSERT_EQ(query.Find(), c.circle);
        if (!c.circle)
            continue;
        const SphereSphereQuery::Circle& circle = query.GetCircle();
        ExpectPoint(circle.center, c.center);
        EXPECT_NEAR(circle.radius, c.radius, 1e-5f);
        // N along the line of centres; U, V, N orthonormal.
        Vector3f d = c.sphere1.center - c.sphere0.center;
        d.Normalize();
        ExpectPoint(circle.n, d);
        EXPECT_NEAR(circle.u.Length(), 1, 1e-6f);
        EXPECT_NEAR(circle.v.Length(), 1, 1e-6f);
        EXPECT_NEAR(circle.u.Dot(circle.v), 0, 1e-6f);
        EXPECT_NEAR(circle.u.Dot(circle.n), 0, 1e-6f);
        // U and V may be turned anyhow about N, so only their relations are checked; this one also
        // fixes the handedness.
        ExpectPoint(circle.u.Cross(circle.v), circle.n);
    }
}

TEST(SphereSphereQuery, MovingSpheres)
{
    const Sphere sphere0(Vector3f(0, 0, 0), 1);
    const Vector3f still(0, 0, 0);
    struct Case
    {
        const char* name;
        Sphere sphere1;
        Vector3f v0, v1;
        // Head on, contact comes at 3, so a limit of 2.5 must give none.
        float tmax;
        bool meet;
        // With both moving, the gap of 5 - (1 + 3) = 1 closes at speed 2, hence 0.5. Spheres that
        // overlap at the start give 0 whatever their velocities.
        float contactTime;
        Vector3f contactPoint;
    } const cases[] = {
        {"head on", {{5, 0, 0}, 1}, still, {-1, 0, 0}, 10, true, 3, {1, 0, 0}},
        {"both moving", {{5, 0, 0}, 3}, {1, 0, 0}, {-1, 0, 0}, 10, true, 0.5f, {1.5f, 0, 0}},
        {"grazing pass",
         {{5, 1.5f, 0}, 1},
         still,
         {-1, 0, 0},
         10,
         true,
         5 - std::sqrt(1.75f),
         {0.5f * std::sqrt(1.75f), 0.75f, 0}},
        {"ends before contact", {{5, 0, 0}, 1}, still, {-1, 0, 0}, 2.5f, false, 0, {}},
        {"passes too far", {{5, 2.5f, 0}, 1}, still, {-1, 0, 0}, 10, false, 0, {}},
        {"moving apart", {{5, 0, 0}, 1}, still, {1, 0, 0}, 10, false, 0, {}},
        {"overlapping, approaching", {{1, 0, 0}, 1}, still, {-1, 0, 0}, 10, true, 0, {0.5f, 0, 0}},
        {"overlapping, at rest", {{1, 0, 0}, 1}, still, still, 10, true, 0, {0.5f, 0, 0}},
        {"overlapping, leaving", {{1, 0, 0}, 1}, still, {1, 0, 0}, 10, true, 0, {0.5f, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        SphereSphereQuery query(sphere0, c.sphere1);
        EXPECT_EQ(query.Test(c.tmax, c.v0, c.v1), c.meet);
        ASSERT_EQ(query.Find(c.tmax, c.v0, c.v1), c.meet);
        if (!c.meet)
            continue;
        EXPECT_NEAR(query.GetContactTime(), c.contactTime, 1e-5f);
        ExpectPoint(query.GetContactPoint(), c.contactPoint);
    }
}

} // namespace
