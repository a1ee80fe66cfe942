#include "game/physics/collision/BoxShape.h"
#include "game/physics/collision/EllipsoidShape.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

using namespace Fm3;

// The inside mask a shape gives for many points at once agrees with its
// point test, point by point, for every count up to past 64.
TEST(CollisionShapeTest, ContainsMaskAgreesWithContainsPointByPoint)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Points inside, on and beyond the surface and the faces, signed zeros,
    // and coordinates that are not finite, repeated past 64.
    const Vector3f pattern[] = {{0.0f, 0.0f, 0.0f},   {-0.0f, -0.0f, -0.0f}, {0.5f, 0.0f, 0.0f},
                                {-0.49f, 0.0f, 0.0f}, {0.0f, 1.5f, 0.0f},    {0.0f, -1.49f, 0.0f},
                                {0.0f, 0.0f, 0.25f},  {0.0f, 0.0f, -0.24f},  {0.3f, 0.9f, 0.1f},
                                {0.45f, 1.4f, 0.2f},  {nan, 0.0f, 0.0f},     {0.0f, inf, 0.0f},
                                {0.0f, 0.0f, -inf},   {0.2f, -0.6f, 0.05f}};
    std::vector<Vector3f> points;
    for (int i = 0; i < 70; ++i)
        points.push_back(pattern[i % 14]);
    struct Case
    {
        const char* name;
        std::unique_ptr<CollisionShape> shape;
    };
    Case cases[] = {{"box", std::make_unique<BoxShape>(0.5f, 1.5f, 0.25f)},
                    {"ellipsoid", std::make_unique<EllipsoidShape>(0.5f, 1.5f, 0.25f)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const CollisionShape* shape = c.shape.get();
        int inside = 0;
        for (int count = 0; count <= 70; ++count)
        {
            const std::uint64_t mask = shape->ContainsMask(points.data(), count);
            for (int i = 0; i < 64; ++i)
            {
                const bool expected = i < count && shape->Contains(points[static_cast<std::size_t>(i)]);
                EXPECT_EQ(((mask >> i) & 1) != 0, expected) << count << " " << i;
                inside += count == 64 && expected;
            }
        }
        EXPECT_GT(inside, 20);
        EXPECT_LT(inside, 44);
    }
}
