/*
 * Checks the ray against sphere query with a table of rays whose hits are known, asking for the
 * yes/no answer, the number of hits, their ray parameters and their points. A second test covers
 * the border between one and two hits, where a discriminant close to zero is treated as a tangent.
 */
#include "engine/foundation/geometry/RaySphereQuery.h"

#include <gtest/gtest.h>

using namespace Fm3;

namespace
{

struct SphereCase
{
    const char* name;
    Vector3f origin;
    Vector3f direction;
    int quantity;
    // Expected ray parameters in rising order; entries from quantity onwards are not read.
    float t0, t1;
};

TEST(RaySphereQuery, TestAndFindAgree)
{
    // With radius 1 and unit directions, the parameters are distances. The first ray starts 3
    // before the centre, so it enters at 3 - 1 = 2 and leaves at 3 + 1 = 4.
    const Sphere sphere(Vector3f(1, 2, 3), 1);
    const SphereCase cases[] = {
        {"through the centre", {-2, 2, 3}, {1, 0, 0}, 2, 2, 4},
        {"from inside: the exit only", {1, 2, 3}, {0, 1, 0}, 1, 1, 0},
        {"from the surface inward", {1, 2, 2}, {0, 0, 1}, 1, 2, 0},
        {"tangent", {-2, 3, 3}, {1, 0, 0}, 1, 3, 0},
        {"pointing away", {4, 2, 3}, {1, 0, 0}, 0, 0, 0},
        {"passing beside", {-2, 3.5f, 3}, {1, 0, 0}, 0, 0, 0},
    };
    for (const SphereCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Ray ray(c.origin, c.direction);
        RaySphereQuery query(ray, sphere);
        EXPECT_EQ(query.Test(), c.quantity > 0);
        EXPECT_EQ(query.Find(), c.quantity > 0);
        // Stops here on a wrong count, because the loop below reads that many results by index.
        ASSERT_EQ(query.GetQuantity(), c.quantity);
        const float expected[2] = {c.t0, c.t1};
        for (int i = 0; i < c.quantity; ++i)
        {
            EXPECT_NEAR(query.GetRayParameter(i), expected[i], 1e-6f);
            const Vector3f p = query.GetPoint(i);
            const Vector3f q = c.origin + expected[i] * c.direction;
            EXPECT_NEAR(p.x, q.x, 1e-6f);
            EXPECT_NEAR(p.y, q.y, 1e-6f);
            EXPECT_NEAR(p.z, q.z, 1e-6f);
        }
    }
}

TEST(RaySphereQuery, ADiscriminantBelowTheToleranceGivesOnePoint)
{
    const Sphere sphere(Vector3f(0, 0, 0), 1);
    // Discriminant 1 - y^2: about 2.4e-7 here, below 1e-6.
    const Ray grazing(Vector3f(-0.5f, 0.99999988f, 0), Vector3f(1, 0, 0));
    RaySphereQuery one(grazing, sphere);
    ASSERT_TRUE(one.Find());
    EXPECT_EQ(one.GetQuantity(), 1);
    EXPECT_NEAR(one.GetRayParameter(0), 0.5f, 1e-6f);

    // 0.002 here: two points either side of the closest approach.
    const Ray cutting(Vector3f(-0.5f, 0.999f, 0), Vector3f(1, 0, 0));
    // The half chord is sqrt(0.002), about 0.045, so the hits lie near 0.455 and 0.545.
    RaySphereQuery two(cutting, sphere);
    ASSERT_TRUE(two.Find());
    EXPECT_EQ(two.GetQuantity(), 2);
    EXPECT_LT(two.GetRayParameter(0), 0.5f);
    EXPECT_GT(two.GetRayParameter(1), 0.5f);
}

} // namespace
