/*
 * Pins down the box collision shape: mass properties, the inside test, the contact with the
 * nearest face, the debug mesh and the bounds. The box is centred on its origin and given by half
 * extents, and each of its six faces can be switched off for contacts. Many results are compared
 * exactly, so a change in the order of float operations can fail these tests.
 */
#include "game/physics/collision/BoxShape.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

using namespace Fm3;

namespace
{

// Groups the flat index list in twos. An odd index left at the end would be dropped.
std::vector<std::pair<int, int>> EdgePairs(const Array<int>& edges)
{
    std::vector<std::pair<int, int>> pairs;
    for (int e = 0; e + 1 < edges.GetQuantity(); e += 2)
        pairs.emplace_back(edges[e], edges[e + 1]);
    return pairs;
}

} // namespace

TEST(BoxShapeTest, ConstructionUsesTheFloatThirdAndEnablesEveryFace)
{
    // For (b, c) = (0.2, 0.4) multiplying by the float 0.33333334 and
    // dividing by 3 differ in the last bit.
    const BoxShape box(1.0f, 0.2f, 0.4f);
    const float b2c2 = 0.2f * 0.2f + 0.4f * 0.4f;
    // Each diagonal entry is a third of the sum of the squares of the other two half extents, here
    // (0.04 + 0.16) / 3, about 0.0667.
    EXPECT_EQ(box.unitInertia(0, 0), b2c2 * 0.33333334f);
    EXPECT_NE(box.unitInertia(0, 0), b2c2 / 3.0f);
    EXPECT_EQ(box.unitInertia(1, 1), (1.0f + 0.4f * 0.4f) * 0.33333334f);
    EXPECT_EQ(box.unitInertia(2, 2), (1.0f + 0.2f * 0.2f) * 0.33333334f);
    EXPECT_EQ(box.unitInertia(0, 1), 0.0f);
    EXPECT_FLOAT_EQ(box.boundingRadius, std::sqrt(1.0f + 0.04f + 0.16f));
    for (bool face : box.faces)
        EXPECT_TRUE(face);
    EXPECT_FLOAT_EQ(box.inverseB, 5.0f);
}

// A point exactly on a face counts as outside, while 0.99 on all three axes is still inside.
TEST(BoxShapeTest, ContainsOnlyPointsStrictlyInside)
{
    const BoxShape box(1.0f, 1.0f, 1.0f);
    const struct
    {
        Vector3f point;
        bool inside;
    } cases[] = {
        {{1.0f, 1.0f, 1.0f}, false},  {{0.9f, 0.0f, 0.0f}, true},     {{1.0f, 0.0f, 0.0f}, false},
        {{0.0f, -1.0f, 0.0f}, false}, {{0.99f, -0.99f, 0.99f}, true}, {{0.0f, 0.0f, -1.5f}, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(box.Contains(c.point), c.inside) << c.point.x << " " << c.point.y << " " << c.point.z;
}

// Depth is the half extent minus the coordinate along the face's normal, and the smallest depth
// wins. With the top off, the point (0.5, 0.95, 0.2) falls back to +x at depth 0.5. Without +x the
// centre goes to +y, so that face comes before -x in the order. Outside the box the contact is
// still filled in, with a negative depth and hit false.
TEST(BoxShapeTest, SurfaceContactTakesTheNearestEnabledFace)
{
    const Vector3f up(0.0f, 1.0f, 0.0f);
    const struct
    {
        const char* what;
        Vector3f point;
        int disabled; // face switched off, -1 none
        Vector3f normal;
        float depth;
        bool hit;
    } cases[] = {
        {"near +x", {0.9f, 0.0f, 0.0f}, -1, {1, 0, 0}, 1.0f - 0.9f, true},
        {"near the top", {0.5f, 0.95f, 0.2f}, -1, up, 1.0f - 0.95f, true},
        {"top switched off", {0.5f, 0.95f, 0.2f}, BoxShape::PositiveY, {1, 0, 0}, 0.5f, true},
        {"near -z", {0.1f, 0.2f, -0.7f}, -1, {0, 0, -1}, 1.0f - 0.7f, true},
        // Equal depths: the first face in order stays.
        {"centre", {0.0f, 0.0f, 0.0f}, -1, {1, 0, 0}, 1.0f, true},
        {"centre without +x", {0.0f, 0.0f, 0.0f}, BoxShape::PositiveX, up, 1.0f, true},
        {"outside", {1.5f, 0.0f, 0.0f}, -1, {1, 0, 0}, 1.0f - 1.5f, false},
    };
    for (const auto& c : cases)
    {
        BoxShape box(1.0f, 1.0f, 1.0f);
        if (c.disabled >= 0)
            box.faces[c.disabled] = false;
        SurfaceContact out;
        // A nonzero start value shows that the call itself resets the id to 0.
        out.id = 7;
        EXPECT_EQ(box.ComputeSurfaceContact(c.point, out), c.hit) << c.what;
        EXPECT_EQ(out.hit, c.hit) << c.what;
        EXPECT_EQ(out.normal, c.normal) << c.what;
        // Exact comparison works because the table writes depths as 1.0f - 0.9f, which rounds like
        // the code's own subtraction, while 0.1f would not.
        EXPECT_EQ(out.depth, c.depth) << c.what;
        EXPECT_EQ(out.point, c.point) << c.what;
        EXPECT_EQ(out.id, 0) << c.what;
    }
}

TEST(BoxShapeTest, EveryFaceOffAnswersFltMaxUpwards)
{
    BoxShape box(1.0f, 2.0f, 3.0f);
    for (bool& face : box.faces)
        face = false;
    SurfaceContact out;
    // With no face to choose, the call still reports a hit, so a caller has to expect a depth of
    // FLT_MAX.
    EXPECT_TRUE(box.ComputeSurfaceContact(Vector3f(0.5f, 0.5f, 0.5f), out));
    EXPECT_EQ(out.depth, FLT_MAX);
    EXPECT_EQ(out.normal, Vector3f(0.0f, 1.0f, 0.0f));
}

TEST(BoxShapeTest, MeshHasTheCornersAndTheTwentyFourPairsInOrder)
{
    const BoxShape box(1.0f, 2.0f, 3.0f);
    Array<Vector3f> vertices;
    Array<int> edges;
    box.BuildMesh(vertices, edges);
    ASSERT_EQ(vertices.GetQuantity(), 8);
    // The corner index is a bit pattern: bit 0 selects +x, bit 1 +y and bit 2 +z. Index 4 is
    // therefore the corner with only z positive.
    EXPECT_EQ(vertices[0], Vector3f(-1.0f, -2.0f, -3.0f));
    EXPECT_EQ(vertices[1], Vector3f(1.0f, -2.0f, -3.0f));
    EXPECT_EQ(vertices[2], Vector3f(-1.0f, 2.0f, -3.0f));
    EXPECT_EQ(vertices[4], Vector3f(-1.0f, -2.0f, 3.0f));
    EXPECT_EQ(vertices[7], Vector3f(1.0f, 2.0f, 3.0f));
    // Of the 28 possible corner pairs the four through the middle of the box are left out: 0-7,
    // 1-6, 2-5 and 3-4. What remains is the 12 edges and the 12 face diagonals.
    const std::vector<std::pair<int, int>> expected = {
        {0, 1}, {0, 2}, {0, 3}, {0, 4}, {0, 5}, {0, 6}, {1, 2}, {1, 3}, {1, 4}, {1, 5}, {1, 7}, {2, 3},
        {2, 4}, {2, 6}, {2, 7}, {3, 5}, {3, 6}, {3, 7}, {4, 5}, {4, 6}, {4, 7}, {5, 6}, {5, 7}, {6, 7}};
    EXPECT_EQ(EdgePairs(edges), expected);
}

TEST(BoxShapeTest, BoundsFollowTheRotation)
{
    const BoxShape box(1.0f, 2.0f, 3.0f);
    float box6[6];
    box.ComputeBounds(Vector3f(10.0f, 20.0f, 30.0f), Matrix3f::IDENTITY, box6);
    // The three minima come first, then the three maxima: 10 - 1 = 9 up to 30 + 3 = 33.
    const float straight[6] = {9.0f, 18.0f, 27.0f, 11.0f, 22.0f, 33.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(box6[i], straight[i]) << i;
    // A quarter turn about y swaps the x and z extents.
    const Matrix3f turn(0, 0, 1, 0, 1, 0, -1, 0, 0);
    box.ComputeBounds(Vector3f::ZERO, turn, box6);
    const float turned[6] = {-3.0f, -2.0f, -1.0f, 3.0f, 2.0f, 1.0f};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(box6[i], turned[i]) << i;
}
