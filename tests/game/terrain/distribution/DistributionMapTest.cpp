/*
 * Checks a map that lays a picture's values over the x-z rectangle of a mesh, answers lookups in
 * it and turns two draws from 0 to 1 into a position that follows the values. MakeRectangle and
 * MakeMap build the mesh and the map; ComputeDistribution must run before the sampling methods
 * have anything to work with. SampleFractions turns the draws into fractions of the rectangle,
 * FractionsToPosition accepts or refuses these, and SamplePosition gives both steps in one call.
 * The tests pin down the edges, where a cell's share lies one column before the cell and some
 * draws are refused.
 */
#include "game/terrain/distribution/DistributionMap.h"

#include "engine/foundation/core/SystemCalls.h"
#include "engine/services/image/MemoryPicture.h"
#include "engine/scene/buffers/IntArray.h"
#include "engine/scene/buffers/Vector3fArray.h"
#include "engine/scene/geometry/TriMesh.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <random>
#include <vector>

using namespace Fm3;
using ImageTesting::MemoryPicture;

namespace
{

// A mesh of one quad over the rectangle, its world transformation the
// identity until the test sets one.
Pointer<TriMesh> MakeRectangle(float x0, float z0, float x1, float z1)
{
    // The heights differ from corner to corner, while the tests expect only x and z to shape the
    // map. Vertex 1 is the corner at the upper x and vertex 2 the one at the upper z; the two
    // triangles share the edge between them and have the same winding.
    const Vector3f corners[4] = {{x0, 1.0f, z0}, {x1, 2.0f, z0}, {x0, 3.0f, z1}, {x1, 4.0f, z1}};
    const std::int32_t triangles[6] = {0, 2, 1, 1, 2, 3};
    // Allocated through the engine and handed to the arrays below; nothing in this function frees
    // the blocks.
    auto* vertices = static_cast<Vector3f*>(SystemCalls::Allocate(sizeof(corners)));
    auto* indices = static_cast<std::int32_t*>(SystemCalls::Allocate(sizeof(triangles)));
    for (int i = 0; i < 4; ++i)
        vertices[i] = corners[i];
    for (int i = 0; i < 6; ++i)
        indices[i] = triangles[i];
    return Pointer<TriMesh>(
        new TriMesh(new Vector3fArray(4, vertices), new IntArray(6, indices), false, false));
}

std::unique_ptr<DistributionMap> MakeMap(int width, int height, const std::vector<int>& values,
                                         float x0 = -3.0f, float z0 = -3.0f, float x1 = 3.0f, float z1 = 3.0f,
                                         int bytesPerPixel = 1)
{
    // The local mesh handle ends with this call, so a test that has to set the mesh's world
    // transformation builds mesh and map itself.
    Pointer<TriMesh> mesh = MakeRectangle(x0, z0, x1, z1);
    return std::make_unique<DistributionMap>(MemoryPicture::FromValues(width, height, values, bytesPerPixel),
                                             mesh.Get());
}

// The cells of the lookup table: row 0 (at the lower z) first.
const std::vector<int> Values4x3 = {10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110, 120};

// Gives the next smaller float, the closest value on the other side of an edge. The tests use it
// to show on which side a limit itself falls.
float Below(float value)
{
    return std::nextafter(value, -std::numeric_limits<float>::infinity());
}

} // namespace

// Over x and z in [-3, 3) the 4 x 3 cells are 1.5 wide and 2 deep.
TEST(DistributionMapTest, LooksUpNearestAndBilinearValues)
{
    struct Case
    {
        const char* what;
        float x;
        float z;
        int nearest;
        int bilinear;
    };
    // The lower edges belong to the map and the upper ones do not, and a lookup outside gives -1.
    // For the mixed case, x -2.25 lies half way through column 0 and z -1.5 three quarters through
    // row 0. Row 0 gives (10 + 20) / 2 = 15, row 1 gives (50 + 60) / 2 = 55, and 15 * 0.25 + 55 *
    // 0.75 = 45. In the last column of row 0, row 1 mixes 80 with 40 instead of a neighbour, which
    // gives 60, and 40 * 0.25 + 60 * 0.75 = 55.
    const Case cases[] = {
        {"upper x edge", 3.0f, 0.0f, -1, -1},
        {"upper z edge", 0.0f, 3.0f, -1, -1},
        {"below the lower x edge", Below(-3.0f), 0.0f, -1, -1},
        {"below the lower z edge", 0.0f, Below(-3.0f), -1, -1},
        {"lower corner", -3.0f, -3.0f, 10, 10},
        {"inside, mixed along x and z", -2.25f, -1.5f, 10, 45},
        {"last column mixes the cell with itself along x", 2.25f, -3.0f, 40, 40},
        {"last column of a row below the last: c11 takes c10", 2.25f, -1.5f, 40, 55},
        {"last row: the row above is the cell itself", -2.25f, 1.5f, 90, 95},
        {"last column of the last row", 2.25f, 1.5f, 120, 120},
        {"x one float step below the upper edge", Below(3.0f), -3.0f, 40, 40},
        {"z one float step below the upper edge", -3.0f, Below(3.0f), 90, 90},
    };
    // The same values must come back whatever the pixel size, so a wrong step from pixel to pixel
    // would fail with 3 bytes.
    for (int bytesPerPixel : {1, 3})
    {
        std::unique_ptr<DistributionMap> map =
            MakeMap(4, 3, Values4x3, -3.0f, -3.0f, 3.0f, 3.0f, bytesPerPixel);
        for (const Case& c : cases)
        {
            EXPECT_EQ(map->GetValue(c.x, c.z, false), c.nearest)
                << c.what << ", " << bytesPerPixel << " bytes";
            EXPECT_EQ(map->GetValue(c.x, c.z, true), c.bilinear)
                << c.what << ", " << bytesPerPixel << " bytes";
        }
    }
}

TEST(DistributionMapTest, AnswersItsRectangleFromTheWorldVertices)
{
    // Chosen so that the extent subtracted in float differs from the one
    // subtracted in double.
    const float x0 = -0.111000009f;
    const float x1 = 1.73900008f;
    const float z0 = -0.333000004f;
    const float z1 = 1.81700003f;
    Pointer<TriMesh> mesh = MakeRectangle(x0, z0, x1, z1);
    // Has to be set before the map is built from the mesh, as the expected rectangle includes the
    // shift.
    mesh->world.SetTranslate(Vector3f(100.0f, 7.0f, -50.0f));
    DistributionMap map(MemoryPicture::FromValues(6, 7, std::vector<int>(42, 1)), mesh.Get());

    // Added in float like the world vertices, because adding 100 rounds away low digits of x0 and
    // the comparisons below are exact.
    const float left = 100.0f + x0;
    const float right = 100.0f + x1;
    const float near = -50.0f + z0;
    const float far = -50.0f + z1;
    EXPECT_EQ(map.GetOrigin().x, left);
    // The rectangle is held in two-component vectors, so their y is the z of the world.
    EXPECT_EQ(map.GetOrigin().y, near);
    EXPECT_EQ(map.GetSize().x, right - left);
    EXPECT_EQ(map.GetSize().y, far - near);
    // The order of rounding matters: the extent is subtracted in float, divided in double and only
    // then rounded to float again.
    const float cellX = static_cast<float>(static_cast<double>(right - left) / 6);
    const float cellZ = static_cast<float>(static_cast<double>(far - near) / 7);
    EXPECT_EQ(map.GetCellSize().x, cellX);
    EXPECT_EQ(map.GetCellSize().y, cellZ);
    EXPECT_EQ(map.GetInverseCellSize().x, 1.0f / cellX);
    EXPECT_EQ(map.GetWidth(), 6);
    EXPECT_EQ(map.GetHeight(), 7);
    EXPECT_EQ(map.GetValue(left, near, false), 1);
    // The corner before the shift lies about 100 units outside the map, so a map that ignored the
    // translation would answer 1 here.
    EXPECT_EQ(map.GetValue(x0, z0, false), -1);

    // Without the translation the float subtraction of the untranslated
    // corners is what the cell size takes.
    Pointer<TriMesh> plain = MakeRectangle(x0, z0, x1, z1);
    DistributionMap untranslated(MemoryPicture::FromValues(6, 7, std::vector<int>(42, 1)), plain.Get());
    EXPECT_EQ(untranslated.GetCellSize().x, 0.308333367f);
    EXPECT_NE(untranslated.GetCellSize().x, static_cast<float>((static_cast<double>(x1) - x0) / 6));
    EXPECT_EQ(untranslated.GetCellSize().y, 0.307142884f);
}

TEST(DistributionMapTest, AMeshWithoutVerticesGivesAnEmptyRectangle)
{
    Pointer<TriMesh> empty(new TriMesh());
    DistributionMap map(MemoryPicture::FromValues(2, 2, {255, 255, 255, 255}), empty.Get());
    EXPECT_EQ(map.GetSize().x, 0.0f);
    EXPECT_EQ(map.GetSize().y, 0.0f);
    EXPECT_EQ(map.GetCellSize().x, 0.0f);
    // With a size of 0 the range from the lower edge up to but not including the upper one is
    // empty, so even x 0 on the origin gives -1.
    for (float x : {-1.0f, 0.0f, 1.0f})
    {
        EXPECT_EQ(map.GetValue(x, 0.0f, false), -1);
        EXPECT_EQ(map.GetValue(x, x, true), -1);
    }
    DistributionMap none(MemoryPicture::FromValues(1, 1, {255}), nullptr);
    EXPECT_EQ(none.GetValue(0.0f, 0.0f, false), -1);
    Pointer<TriMesh> mesh = MakeRectangle(0.0f, 0.0f, 1.0f, 1.0f);
    DistributionMap noPicture(nullptr, mesh.Get());
    EXPECT_EQ(noPicture.GetValue(0.5f, 0.5f, true), -1);
    // Must be harmless without a picture, after which sampling reports false. The row and column
    // pointers may be null.
    noPicture.ComputeDistribution();
    Vector3f position(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(noPicture.SamplePosition(0.5, 0.5, position, nullptr, nullptr));
}

TEST(DistributionMapTest, TheDistributionSharesTheValuesOut)
{
    std::unique_ptr<DistributionMap> map = MakeMap(4, 3, Values4x3);
    EXPECT_TRUE(map->GetCumulative().empty());
    map->ComputeDistribution();
    // The second call must replace the first result: appended values would give 24 entries, and
    // sums carried on would exceed 1.
    map->ComputeDistribution();
    const std::vector<float>& cumulative = map->GetCumulative();
    const std::vector<float>& share = map->GetCellShare();
    ASSERT_EQ(cumulative.size(), 12u);
    ASSERT_EQ(share.size(), 12u);
    // The sum of the values is 780.
    EXPECT_EQ(cumulative[0], static_cast<float>(10.0 / 780.0));
    // Running sum over the first row: 10 + 20 + 30 + 40 = 100.
    EXPECT_EQ(cumulative[3], static_cast<float>(100.0 / 780.0));
    EXPECT_EQ(share[5], static_cast<float>(60.0 / 780.0));
    // Compared with a tolerance because the last entry gathers the rounding of all shares before
    // it.
    EXPECT_FLOAT_EQ(cumulative[11], 1.0f);
    for (std::size_t i = 1; i < cumulative.size(); ++i)
        EXPECT_GE(cumulative[i], cumulative[i - 1]);
}

TEST(DistributionMapTest, MapsWithoutBrightCellsOutsideTheLastRowHaveNoPositions)
{
    struct Case
    {
        const char* what;
        int width;
        int height;
        std::vector<int> values;
        bool computed;
    };
    // With a sum of 0 there is nothing to share out and the cumulative list stays empty. Bright
    // cells in the last row do fill the list, yet the map still has no positions.
    const Case cases[] = {
        {"all dark", 3, 2, {0, 0, 0, 0, 0, 0}, false},
        {"bright cells only in the last row", 3, 3, {0, 0, 0, 0, 0, 0, 9, 0, 200}, true},
        {"the last row's first cell alone", 2, 2, {0, 0, 255, 0}, true},
    };
    for (const Case& c : cases)
    {
        std::unique_ptr<DistributionMap> map = MakeMap(c.width, c.height, c.values);
        map->ComputeDistribution();
        EXPECT_EQ(map->GetCumulative().empty(), !c.computed) << c.what;
        EXPECT_FALSE(map->HasPositions()) << c.what;
        for (double u : {0.0, 0.3, 0.99, 1.0})
        {
            Vector3f position(5.0f, 6.0f, 7.0f);
            // Starts at 0 so that the -1 expected below shows that a refused draw resets row and
            // column, while the position keeps its old value.
            int row = 0;
            int column = 0;
            EXPECT_FALSE(map->SamplePosition(u, 0.5, position, &row, &column)) << c.what << " u " << u;
            EXPECT_EQ(position.x, 5.0f);
            EXPECT_EQ(row, -1);
            EXPECT_EQ(column, -1);
        }
    }
}

TEST(DistributionMapTest, OneRowYieldsRowZeroAlongTheWholeCumulativeRange)
{
    std::unique_ptr<DistributionMap> map = MakeMap(4, 1, {20, 10, 30, 40});
    map->ComputeDistribution();
    const float k0 = map->GetCumulative()[0];
    ASSERT_EQ(k0, static_cast<float>(20.0 / 100.0));
    for (double u : {0.0, 0.1, 0.2, 0.35, 0.5, 0.9, 1.0})
    {
        Vector2f fractions;
        // No valid row, so the 0 expected below must have been written by the call.
        int row = -5;
        map->SampleFractions(u, 0.5, fractions, &row, nullptr);
        EXPECT_EQ(row, 0) << u;
        // The fraction runs from the first cumulative value to 1, not from 0: u 0.5 gives (0.5 -
        // 0.2) / 0.8 = 0.375, u 1 gives 1 and u 0.1 gives -0.125.
        EXPECT_EQ(fractions.y, static_cast<float>((u - k0) / (1.0f - k0))) << u;
    }
    // Below the first knot the fraction is negative and refused.
    Vector3f position(1.0f, 2.0f, 3.0f);
    EXPECT_FALSE(map->SamplePosition(0.1, 0.5, position, nullptr, nullptr));
    EXPECT_EQ(position, Vector3f(1.0f, 2.0f, 3.0f));
}

TEST(DistributionMapTest, TheRowSearchNeverEndsInTheLastRowWhileTheFractionReachesIt)
{
    // Most of the weight lies in the last row.
    std::unique_ptr<DistributionMap> map = MakeMap(3, 4, {0, 5, 5, 5, 5, 5, 5, 5, 5, 200, 200, 200});
    map->ComputeDistribution();
    float highest = 0.0f;
    for (int i = 0; i <= 1000; ++i)
    {
        Vector2f fractions;
        int row = -1;
        map->SampleFractions(i / 1000.0, 0.5, fractions, &row, nullptr);
        EXPECT_GE(row, 0);
        // Four rows have the indices 0 to 3, but the search stops at 2, even at u 1 where the
        // whole weight is passed.
        EXPECT_LE(row, 2);
        EXPECT_LE(fractions.y, 1.0f);
        highest = std::max(highest, fractions.y);
    }
    EXPECT_EQ(highest, 1.0f);
    Vector2f fractions;
    map->SampleFractions(0.99, 0.5, fractions, nullptr, nullptr);
    // The fourth row begins at 0.75 of the height, so this draw falls into it although the
    // reported row is at most 2. Row and fraction therefore need not name the same row here.
    EXPECT_GT(fractions.y, 0.75f);
}

TEST(DistributionMapTest, ADarkFirstCellNeverFails)
{
    // A fixed seed gives the same maps on every run, so a failure can be repeated.
    std::mt19937 random(7);
    std::vector<std::vector<int>> maps = {
        // The first row dark: a draw of exactly 0 lands past it.
        {0, 0, 0, 0, 0, 0, 0, 90, 0, 0, 40, 0},
        {0, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255, 255},
        {0, 0, 0, 7, 0, 0, 0, 0, 0, 0, 0, 0},
    };
    for (int m = 0; m < 5; ++m)
    {
        std::vector<int> values(12);
        for (int& value : values)
            value = static_cast<int>(1 + random() % 255);
        // The dark first cell makes the first cumulative value 0, so no draw from 0 to 1 lies
        // below it and none is refused. With a bright first cell the lowest draws would fail.
        values[0] = 0;
        maps.push_back(values);
    }
    // Both ends are included, as the first and last steps of the search are the likeliest to leave
    // the rectangle.
    std::vector<double> draws = {0.0, 1.0 / 32767.0, 0.5, 32766.0 / 32767.0, 1.0};
    for (int i = 1; i < 64; ++i)
        draws.push_back(i / 64.0);
    for (const std::vector<int>& values : maps)
    {
        std::unique_ptr<DistributionMap> map = MakeMap(4, 3, values);
        map->ComputeDistribution();
        for (double u : draws)
        {
            for (double v : draws)
            {
                // x and z start outside the rectangle, so a call that returned true without
                // setting them would fail; y has to stay as it was.
                Vector3f position(99.0f, 1.0f, 99.0f);
                ASSERT_TRUE(map->SamplePosition(u, v, position, nullptr, nullptr)) << "u " << u << " v " << v;
                EXPECT_GE(position.x, -3.0f);
                // Unlike in a lookup, the upper edge itself is allowed, because a fraction of
                // exactly 1 is accepted.
                EXPECT_LE(position.x, 3.0f);
                EXPECT_GE(position.z, -3.0f);
                EXPECT_LE(position.z, 3.0f);
                EXPECT_EQ(position.y, 1.0f);
            }
        }
    }
}

TEST(DistributionMapTest, AOneBrightCellMapPlacesInTheColumnBeforeIt)
{
    struct Case
    {
        int gx;
        int gz;
    };
    // Column 0 is left out because it has no column before it, and row 2 because the last row
    // yields no positions.
    const Case cases[] = {{1, 0}, {3, 0}, {2, 1}, {3, 1}, {1, 1}};
    // Cells of 1.5 x 2 from (-3, -3).
    for (const Case& c : cases)
    {
        std::vector<int> values(12, 0);
        values[static_cast<std::size_t>(c.gz * 4 + c.gx)] = 200;
        std::unique_ptr<DistributionMap> map = MakeMap(4, 3, values);
        map->ComputeDistribution();
        for (double u : {0.0, 0.001, 0.25, 0.5, 0.75, 1.0})
        {
            for (double v : {0.0, 0.001, 0.5, 0.999, 1.0})
            {
                Vector3f position;
                int row = -1;
                int column = -1;
                ASSERT_TRUE(map->SamplePosition(u, v, position, &row, &column))
                    << c.gx << "," << c.gz << " u " << u << " v " << v;
                EXPECT_EQ(row, c.gz);
                // A cell's share lies between the cumulative value of its left neighbour and its
                // own, so the draw lands in the neighbour's column. For the cell 2, 1 that means
                // column 1 and row 1: x from -1.5 to 0 and z from -1 to 1.
                EXPECT_EQ(column, c.gx - 1);
                // Within rounding of the cell's edges.
                const float slack = 1e-5f;
                EXPECT_GE(position.x, -3.0f + 1.5f * static_cast<float>(c.gx - 1) - slack);
                EXPECT_LE(position.x, -3.0f + 1.5f * static_cast<float>(c.gx) + slack);
                EXPECT_GE(position.z, -3.0f + 2.0f * static_cast<float>(c.gz) - slack);
                EXPECT_LE(position.z, -3.0f + 2.0f * static_cast<float>(c.gz + 1) + slack);
            }
        }
    }
}

TEST(DistributionMapTest, ADrawBelowTheFirstShareIsRefused)
{
    std::unique_ptr<DistributionMap> map = MakeMap(4, 3, Values4x3);
    map->ComputeDistribution();
    const float k0 = map->GetCumulative()[0];
    Vector2f fractions;
    // The first cumulative value is 10 / 780, about 0.0128, and half of it lies below the first
    // knot, which makes the fraction negative.
    map->SampleFractions(k0 / 2.0, 0.5, fractions, nullptr, nullptr);
    EXPECT_LT(fractions.y, 0.0f);
    Vector3f position(4.0f, 5.0f, 6.0f);
    EXPECT_FALSE(map->FractionsToPosition(fractions, position));
    EXPECT_FALSE(map->SamplePosition(k0 / 2.0, 0.5, position, nullptr, nullptr));
    EXPECT_EQ(position, Vector3f(4.0f, 5.0f, 6.0f));

    struct Case
    {
        float fx;
        float fz;
        bool accepted;
    };
    // Both ends of 0 to 1 are accepted and one float step beyond either is not. NaN fails every
    // ordered comparison, so the check has to ask for being inside; asking for being outside would
    // let it pass.
    const Case cases[] = {
        {0.0f, 0.0f, true},
        {1.0f, 1.0f, true},
        {0.5f, 0.25f, true},
        {Below(0.0f), 0.5f, false},
        {0.5f, std::nextafter(1.0f, 2.0f), false},
        {std::numeric_limits<float>::quiet_NaN(), 0.5f, false},
    };
    for (const Case& c : cases)
    {
        Vector3f out(4.0f, 5.0f, 6.0f);
        EXPECT_EQ(map->FractionsToPosition(Vector2f(c.fx, c.fz), out), c.accepted) << c.fx << " " << c.fz;
        // Only x and z are replaced and y keeps its 5: the fractions 0.5 and 0.25 give x 0 and z
        // -1.5.
        if (c.accepted)
            EXPECT_EQ(out, Vector3f(-3.0f + c.fx * 6.0f, 5.0f, -3.0f + 6.0f * c.fz));
        else
            EXPECT_EQ(out, Vector3f(4.0f, 5.0f, 6.0f));
    }
}

TEST(DistributionMapTest, DrawsFollowTheValues)
{
    // Column 0 dark, the others 1 : 3 per row; the share of cell gx lies
    // in column gx - 1, so columns 0 and 1 hold a quarter and three quarters.
    std::unique_ptr<DistributionMap> map = MakeMap(3, 2, {0, 50, 150, 0, 50, 150});
    map->ComputeDistribution();
    // The fixed seed repeats the same draws, so the result does not vary between runs with the
    // same library.
    std::mt19937 random(3);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    int counts[3] = {0, 0, 0};
    const int draws = 20000;
    for (int i = 0; i < draws; ++i)
    {
        Vector3f position;
        int column = -1;
        // Drawn in its own statement because the order in which call arguments are evaluated is
        // not fixed; two draws inside the call could swap places.
        const double u = unit(random);
        ASSERT_TRUE(map->SamplePosition(u, unit(random), position, nullptr, &column));
        ++counts[column];
    }
    // The standard deviation of a share over 20000 draws is about 0.003, so the margin of 0.02
    // leaves ample room for chance and still catches a wrong weighting.
    EXPECT_NEAR(counts[0] / static_cast<double>(draws), 0.25, 0.02);
    EXPECT_NEAR(counts[1] / static_cast<double>(draws), 0.75, 0.02);
    // The last column has no cell to its right whose share could fall into it, so it must stay
    // empty.
    EXPECT_EQ(counts[2], 0);
}

TEST(DistributionMapTest, DeletesItsPicture)
{
    // Reports its own destruction through a reference, so the flag has to outlive the picture and
    // is declared outside the block that holds the map.
    class WatchedPicture : public MemoryPicture
    {
    public:
        explicit WatchedPicture(bool& deleted) : MemoryPicture(1, 1, 1, {7}), deleted(deleted) {}
        ~WatchedPicture() override { deleted = true; }
        bool& deleted;
    };
    bool deleted = false;
    {
        Pointer<TriMesh> mesh = MakeRectangle(0.0f, 0.0f, 1.0f, 1.0f);
        // The map takes over the picture given to it, so it must come from new and must not be
        // deleted by the caller.
        DistributionMap map(new WatchedPicture(deleted), mesh.Get());
        map.ComputeDistribution();
        EXPECT_EQ(map.GetValue(0.5f, 0.5f, false), 7);
        // Computing the distribution does not release the picture; it lives until the map is
        // destroyed at the end of the block.
        EXPECT_FALSE(deleted);
    }
    EXPECT_TRUE(deleted);
}
