/*
 * Checks the ray against oriented box query on an axis-aligned unit box and on one turned about Z.
 * A table of rays goes through both the yes/no test and the full search, which must agree, and the
 * reported points are then compared with hand-computed ones. Two further tests call the static
 * clipping steps directly: one clips a parameter interval against a whole box, solid or hollow,
 * the other against a single face.
 */
#include "engine/foundation/geometry/RayBoxQuery.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

using namespace Fm3;

namespace
{

void ExpectPoint(const Vector3f& actual, const Vector3f& expected)
{
    EXPECT_NEAR(actual.x, expected.x, 1e-5f);
    EXPECT_NEAR(actual.y, expected.y, 1e-5f);
    EXPECT_NEAR(actual.z, expected.z, 1e-5f);
}

// Centre (0,0,0), axes X, Y, Z, extents 1.
const OrientedBox unitBox;

// The unit box turned 45 degrees about Z and moved.
OrientedBox TurnedBox()
{
    OrientedBox box;
    // The sine and cosine of 45 degrees are both sqrt(0.5), so the axes below have unit length and
    // stay at right angles.
    const float h = std::sqrt(0.5f);
    box.center = Vector3f(0, 0, 2);
    box.axis[0] = Vector3f(h, h, 0);
    box.axis[1] = Vector3f(-h, h, 0);
    box.axis[2] = Vector3f(0, 0, 1);
    box.extent[0] = 1;
    box.extent[1] = 1;
    box.extent[2] = 0.5f;
    return box;
}

struct BoxCase
{
    const char* name;
    OrientedBox box;
    Vector3f origin;
    Vector3f direction;
    // Also serves as the expected number of points: the loop compares GetQuantity() with it, so
    // the enumerators must equal 0, 1 and 2.
    int type; // IT_NONE, IT_POINT or IT_SEGMENT
    Vector3f point0;
    Vector3f point1;
};

TEST(RayBoxQuery, TestAndFindAgree)
{
    // Half the diagonal of the turned box's square section. Its corner on the X axis is axis[0] -
    // axis[1] = (h + h, 0, 0), about 1.414, so a ray along X at y = 0 enters and leaves through
    // corners, and one at y = 1.5 misses.
    const float r2 = std::sqrt(2.0f);
    const BoxCase cases[] = {
        {"through from outside",
         unitBox,
         {-3, 0.5f, 0},
         {1, 0, 0},
         IntersectionQuery::IT_SEGMENT,
         {-1, 0.5f, 0},
         {1, 0.5f, 0}},
        {"from inside: origin to exit",
         unitBox,
         {0, 0, 0},
         {0, 2, 0},
         IntersectionQuery::IT_SEGMENT,
         {0, 0, 0},
         {0, 1, 0}},
        {"diagonal, unnormalised",
         unitBox,
         {-2, -2, -2},
         {2, 2, 2},
         IntersectionQuery::IT_SEGMENT,
         {-1, -1, -1},
         {1, 1, 1}},
        {"touches an edge only", unitBox, {0, 2, 0}, {1, -1, 0}, IntersectionQuery::IT_POINT, {1, 1, 0}, {}},
        {"pointing away", unitBox, {3, 0, 0}, {1, 0, 0}, IntersectionQuery::IT_NONE, {}, {}},
        {"passes beside", unitBox, {-3, 1.5f, 0}, {1, 0, 0}, IntersectionQuery::IT_NONE, {}, {}},
        {"passes a corner diagonally", unitBox, {-3, 0, 0}, {1, 1.1f, 0}, IntersectionQuery::IT_NONE, {}, {}},
        {"turned box, along X",
         TurnedBox(),
         {-5, 0, 2},
         {1, 0, 0},
         IntersectionQuery::IT_SEGMENT,
         {-r2, 0, 2},
         {r2, 0, 2}},
        {"turned box, beside its corner",
         TurnedBox(),
         {-5, 1.5f, 2},
         {1, 0, 0},
         IntersectionQuery::IT_NONE,
         {},
         {}},
    };
    for (const BoxCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        const Ray ray(c.origin, c.direction);
        RayBoxQuery query(ray, c.box);
        EXPECT_EQ(query.Test(), c.type != IntersectionQuery::IT_NONE);
        EXPECT_EQ(query.Find(), c.type != IntersectionQuery::IT_NONE);
        EXPECT_EQ(query.GetIntersectionType(), c.type);
        EXPECT_EQ(query.GetQuantity(), c.type);
        // Point 0 is checked for a segment too, where it is the entry, or the ray's origin when
        // that lies inside the box.
        if (c.type >= IntersectionQuery::IT_POINT)
            ExpectPoint(query.GetPoint(0), c.point0);
        if (c.type == IntersectionQuery::IT_SEGMENT)
            ExpectPoint(query.GetPoint(1), c.point1);
    }
}

TEST(RayBoxQuery, ClippingAHollowBoxSkipsALineThatStaysInside)
{
    // Neither -1 is a valid result, so the checks after the first call show that the outputs are
    // written even when it returns false.
    int quantity = -1;
    int type = -1;
    Vector3f points[2];
    const Vector3f origin(0, 0, 0);
    const Vector3f direction(1, 0, 0);

    // The interval [0, 0.5] lies wholly inside: no face cuts it.
    EXPECT_FALSE(
        RayBoxQuery::ClipLineToBox(0, 0.5f, origin, direction, unitBox, false, quantity, points, type));
    EXPECT_EQ(type, IntersectionQuery::IT_NONE);
    EXPECT_EQ(quantity, 0);

    // Same interval with the solid flag set: now the part inside counts, and the end at t = 0.5 is
    // kept as a point.
    EXPECT_TRUE(
        RayBoxQuery::ClipLineToBox(0, 0.5f, origin, direction, unitBox, true, quantity, points, type));
    EXPECT_EQ(type, IntersectionQuery::IT_SEGMENT);
    ExpectPoint(points[1], Vector3f(0.5f, 0, 0));

    // A whole line through a hollow box meets its walls.
    EXPECT_TRUE(RayBoxQuery::ClipLineToBox(-FLT_MAX, FLT_MAX, origin, direction, unitBox, false, quantity,
                                           points, type));
    ExpectPoint(points[0], Vector3f(-1, 0, 0));
    ExpectPoint(points[1], Vector3f(1, 0, 0));
}

TEST(RayBoxQuery, ClipAgainstPlaneNarrowsOneEnd)
{
    // A face is crossed at t = numer / denom, and each case starts from the interval [0, 4]. With
    // 2 and 1 the crossing is 0.5 and t0 moves there; with 2 and 9 it is 4.5, past t1, so nothing
    // is left. A zero denom has no crossing, and the sign of numer alone decides.
    struct Case
    {
        float denom, numer;
        bool kept;
        float t0, t1;
    } const cases[] = {
        {2, 1, true, 0.5f, 4},  // entering face: t0 rises
        {2, -1, true, 0, 4},    // already past it
        {2, 9, false, 0, 4},    // beyond t1
        {-2, -4, true, 0, 2},   // leaving face: t1 falls
        {-2, 1, false, 0, 4},   // before t0
        {0, 0, true, 0, 4},     // parallel, on the face
        {0, 0.5f, false, 0, 4}, // parallel, outside
    };
    for (const Case& c : cases)
    {
        float t0 = 0;
        float t1 = 4;
        EXPECT_EQ(RayBoxQuery::ClipAgainstPlane(c.denom, c.numer, t0, t1), c.kept)
            << c.denom << " " << c.numer;
        // For a rejected interval the ends are not checked, so t0 and t1 in those rows have no
        // effect.
        if (c.kept)
        {
            EXPECT_EQ(t0, c.t0);
            EXPECT_EQ(t1, c.t1);
        }
    }
}

} // namespace
