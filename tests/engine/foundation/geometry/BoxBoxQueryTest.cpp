#include "engine/foundation/geometry/BoxBoxQuery.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Fm3;

namespace
{

OrientedBox Box(const Vector3f& center, float e0 = 1, float e1 = 1, float e2 = 1)
{
    OrientedBox box;
    box.center = center;
    box.extent[0] = e0;
    box.extent[1] = e1;
    box.extent[2] = e2;
    return box;
}

// A box turned by `angle` about Z.
OrientedBox TurnedBox(const Vector3f& center, float angle)
{
    OrientedBox box = Box(center);
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    box.axis[0] = Vector3f(c, s, 0);
    box.axis[1] = Vector3f(-s, c, 0);
    return box;
}

// A thin stick of half-length 10 along `along`, its thin axes turned by 30
// degrees about it away from `side` and Z; two such sticks crossing one above
// the other are kept apart only by the cross product of their long axes.
OrientedBox Stick(const Vector3f& center, const Vector3f& along, const Vector3f& side)
{
    const float c = std::cos(0.5235988f);
    const float s = std::sin(0.5235988f);
    const Vector3f up(0, 0, 1);
    OrientedBox box = Box(center, 10, 0.1f, 0.1f);
    box.axis[0] = along;
    box.axis[1] = c * side + s * up;
    box.axis[2] = (-s) * side + c * up;
    return box;
}

TEST(BoxBoxQuery, StaticTestBySeparatingAxes)
{
    const float h = std::sqrt(0.5f);
    const Vector3f a(h, h, 0);
    const Vector3f b(h, -h, 0);
    struct Case
    {
        const char* name;
        OrientedBox box0, box1;
        bool intersect;
    } const cases[] = {
        {"sharing a face", Box({0, 0, 0}), Box({2, 0, 0}), true},
        {"a hair apart", Box({0, 0, 0}), Box({2.001f, 0, 0}), false},
        {"sharing an edge", Box({0, 0, 0}), Box({2, 2, 0}), true},
        {"one inside the other", Box({0, 0, 0}, 5, 5, 5), Box({1, 1, 1}), true},
        {"apart only along box 1's axis", Box({0, 0, 0}, 3, 3, 0.5f), TurnedBox({4, 4, 0}, 0.7853982f),
         false},
        {"diamond over the square's corner", Box({0, 0, 0}, 3, 3, 0.5f),
         TurnedBox({3.5f, 3.5f, 0}, 0.7853982f), true},
        {"turned box reaching across", Box({0, 0, 0}), TurnedBox({2.3f, 0, 0}, 0.7853982f), true},
        {"turned box just short", Box({0, 0, 0}), TurnedBox({2.5f, 0, 0}, 0.7853982f), false},
        {"crossing sticks apart by 0.3", Stick({0, 0, 0}, a, -1.0f * b), Stick({0, 0, 0.3f}, b, a), false},
        {"crossing sticks touching", Stick({0, 0, 0}, a, -1.0f * b), Stick({0, 0, 0.25f}, b, a), true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        BoxBoxQuery query(c.box0, c.box1);
        EXPECT_EQ(query.Test(), c.intersect);
        BoxBoxQuery swapped(c.box1, c.box0);
        EXPECT_EQ(swapped.Test(), c.intersect);
    }
}

TEST(BoxBoxQuery, MovingTestFindsTheFirstContact)
{
    const OrientedBox box0 = Box({0, 0, 0});
    const Vector3f still(0, 0, 0);
    struct Case
    {
        const char* name;
        Vector3f center1;
        Vector3f v0, v1;
        float tmax;
        bool meet;
        float contactTime;
    } const cases[] = {
        {"box 1 approaches", {5, 0, 0}, still, {-1, 0, 0}, 10, true, 3},
        {"both approach", {5, 0, 0}, {0.5f, 0, 0}, {-1, 0, 0}, 10, true, 2},
        {"box 0 approaches", {5, 0, 0}, {2, 0, 0}, still, 10, true, 1.5f},
        {"diagonal approach", {5, 5, 0}, still, {-1, -2, 0}, 10, true, 3},
        {"too late for tmax", {5, 0, 0}, still, {-1, 0, 0}, 2.5f, false, 0},
        {"moving apart", {5, 0, 0}, still, {1, 0, 0}, 10, false, 0},
        {"passing beside", {5, 2.5f, 0}, still, {-1, 0, 0}, 10, false, 0},
        {"same velocity, apart", {5, 0, 0}, {1, 0, 0}, {1, 0, 0}, 100, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const OrientedBox box1 = Box(c.center1);
        BoxBoxQuery query(box0, box1);
        EXPECT_EQ(query.Test(c.tmax, c.v0, c.v1), c.meet);
        if (c.meet)
        {
            EXPECT_NEAR(query.GetContactTime(), c.contactTime, 1e-6f);
        }
    }
}

TEST(BoxBoxQuery, EqualVelocitiesGiveTheStaticResultAtTimeZero)
{
    const OrientedBox box0 = Box({0, 0, 0});
    const OrientedBox touching = TurnedBox({2.3f, 0, 0}, 0.7853982f);
    const Vector3f v(3, -1, 2);
    BoxBoxQuery query(box0, touching);
    EXPECT_TRUE(query.Test(10, v, v));
    EXPECT_EQ(query.GetContactTime(), 0.0f);

    // Overlapping boxes with different velocities meet at once.
    BoxBoxQuery moving(box0, touching);
    EXPECT_TRUE(moving.Test(10, v, Vector3f(0, 0, 0)));
    EXPECT_EQ(moving.GetContactTime(), 0.0f);
}

TEST(BoxBoxQuery, IntervalsSeparatedNarrowsTheOverlapTimes)
{
    // Interval 1 right of interval 0, closing at speed -1: overlap during [2, 6].
    float first = 0;
    float last = 100;
    EXPECT_FALSE(BoxBoxQuery::IntervalsSeparated(-1, 1, 3, 5, -1, 10, first, last));
    EXPECT_FLOAT_EQ(first, 2);
    EXPECT_FLOAT_EQ(last, 6);

    // The same pair seen from the other side.
    first = 0;
    last = 100;
    EXPECT_FALSE(BoxBoxQuery::IntervalsSeparated(3, 5, -1, 1, 1, 10, first, last));
    EXPECT_FLOAT_EQ(first, 2);
    EXPECT_FLOAT_EQ(last, 6);

    // Overlapping now and standing still: no change.
    first = 0.5f;
    last = 7;
    EXPECT_FALSE(BoxBoxQuery::IntervalsSeparated(-1, 1, 0, 2, 0, 10, first, last));
    EXPECT_EQ(first, 0.5f);
    EXPECT_EQ(last, 7);

    // Overlapping now and leaving: apart after t = 0.5; an earlier axis that
    // only meets at 2 makes the two windows miss each other.
    first = 2;
    last = 100;
    EXPECT_TRUE(BoxBoxQuery::IntervalsSeparated(-1, 1, 0, 2, 2, 10, first, last));
    EXPECT_FLOAT_EQ(last, 0.5f);
}

} // namespace
