/*
 * Checks boxes and spheres fitted to points, point containment, merging of two volumes, and the
 * symmetric 3x3 eigenvalue solver. Several fitting cases take the corners of a known box, fit a
 * new one and compare centre, axes and extents; the fitted axes come out in order of increasing
 * variance, not in the order of the original. An extent or radius of -1 marks a fit that had no
 * points. The solver is judged by the properties of its results on random matrices, by known
 * diagonal matrices and by a size it does not handle.
 */
#include "engine/foundation/geometry/BoundingFits.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/SymmetricEigenSolver.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

using namespace Fm3;

namespace
{

void ExpectVector(const Vector3f& actual, const Vector3f& expected, float tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

std::vector<Vector3f> Corners(const OrientedBox& box)
{
    std::vector<Vector3f> corners(8);
    box.ComputeVertices(corners.data());
    return corners;
}

OrientedBox AxisAlignedBox(const Vector3f& center, float e0, float e1, float e2)
{
    OrientedBox box;
    box.center = center;
    box.extent[0] = e0;
    box.extent[1] = e1;
    box.extent[2] = e2;
    return box;
}

// Points slightly beyond a box are outside, so the test is not vacuous.
bool ContainsWithin(const OrientedBox& box, const Vector3f& p, float slack)
{
    OrientedBox grown = box;
    for (float& e : grown.extent)
        e += slack;
    return PointInBox(p, grown);
}

TEST(BoxFit, CornersOfAnAxisAlignedBoxGiveItsAxesAndExtents)
{
    const std::vector<Vector3f> corners = Corners(AxisAlignedBox(Vector3f(), 1, 2, 3));
    // The eight corners have coordinates of +-1, +-2 and +-3, so the mean squares are 1, 4 and 9.
    // The Gaussian fit reports these variances as its extents, whereas FitOrientedBox below gives
    // the half lengths 1, 2 and 3.
    const OrientedBox gaussian = FitGaussianBox(8, corners.data());
    EXPECT_EQ(gaussian.extent[0], 1.0f); // variances 1, 4, 9
    EXPECT_EQ(gaussian.extent[1], 4.0f);
    EXPECT_EQ(gaussian.extent[2], 9.0f);

    const OrientedBox box = FitOrientedBox(8, corners.data());
    EXPECT_EQ(box.center, Vector3f(0, 0, 0));
    EXPECT_EQ(box.axis[0], Vector3f::UNIT_X);
    EXPECT_EQ(box.axis[1], Vector3f::UNIT_Y);
    EXPECT_EQ(box.axis[2], Vector3f::UNIT_Z);
    EXPECT_EQ(box.extent[0], 1.0f);
    EXPECT_EQ(box.extent[1], 2.0f);
    EXPECT_EQ(box.extent[2], 3.0f);
}

// The order of the corners is fixed: -E0-E1-E2, +E0-E1-E2, +E0+E1-E2, ...
TEST(BoxFit, CornerOrder)
{
    const std::vector<Vector3f> c = Corners(AxisAlignedBox(Vector3f(10, 20, 30), 1, 2, 3));
    // Centre 10 and extent 1 span 9 to 11 in x. The lower z face comes first, run round its rim,
    // and the upper face repeats that order.
    const Vector3f expected[8] = {{9, 18, 27}, {11, 18, 27}, {11, 22, 27}, {9, 22, 27},
                                  {9, 18, 33}, {11, 18, 33}, {11, 22, 33}, {9, 22, 33}};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(c[static_cast<std::size_t>(i)], expected[i]) << "corner " << i;
}

TEST(BoxFit, RotatedAndShiftedBoxIsRecovered)
{
    const Matrix3f rotation = Matrix3f(Vector3f(0.48f, 0.6f, 0.64f), 0.9f);
    OrientedBox original;
    original.center = Vector3f(5, -3, 2);
    for (int i = 0; i < 3; ++i)
        original.axis[i] = rotation.GetColumn(i);
    original.extent[0] = 3; // deliberately not in increasing order
    original.extent[1] = 1;
    original.extent[2] = 2;
    const std::vector<Vector3f> corners = Corners(original);

    const OrientedBox box = FitOrientedBox(8, corners.data());
    ExpectVector(box.center, original.center, 1e-4f);
    // Extents 3, 1, 2 sorted by variance give original axes 1, 2, 0, so fitted axis 0 is compared
    // with original axis 1.
    const int match[3] = {1, 2, 0}; // increasing variance
    for (int i = 0; i < 3; ++i)
    {
        // An eigenvector may point either way, so the sign of the dot product is ignored; the
        // triple product below still demands a right-handed set.
        EXPECT_NEAR(std::fabs(box.axis[i].Dot(original.axis[match[i]])), 1.0f, 1e-5f) << "axis " << i;
        EXPECT_NEAR(box.extent[i], original.extent[match[i]], 1e-4f) << "extent " << i;
    }
    EXPECT_NEAR(box.axis[0].Cross(box.axis[1]).Dot(box.axis[2]), 1.0f, 1e-5f);
    for (const Vector3f& corner : corners)
        EXPECT_TRUE(ContainsWithin(box, corner, 1e-4f));
}

TEST(BoxFit, FlagsSelectThePoints)
{
    const Vector3f points[] = {{1, 0, 0}, {100, 100, 100}, {-1, 0, 0}, {0, 2, 0}, {0, -2, 0}};
    // A nonzero flag selects a point, 7 as well as 1, and 0 drops the far one. The other four have
    // no spread in z, a variance of 0.5 in x and 2 in y, so extent 0 is the flat z direction and
    // extents 1 and 2 are the half lengths 1 and 2.
    const unsigned char flags[] = {1, 0, 7, 1, 1};
    const OrientedBox box = FitOrientedBox(5, points, flags);
    EXPECT_NEAR(box.extent[1], 1.0f, 1e-6f);
    EXPECT_NEAR(box.extent[2], 2.0f, 1e-6f);
    ExpectVector(box.center, Vector3f(0, 0, 0), 1e-6f);
    EXPECT_FALSE(ContainsWithin(box, points[1], 1.0f));

    const Sphere sphere = FitSphere(5, points, flags);
    ExpectVector(sphere.center, Vector3f(0, 0, 0), 1e-6f);
    EXPECT_FLOAT_EQ(sphere.radius, 2.0f);
}

TEST(BoxFit, NothingToFitGivesNegativeSizes)
{
    const Vector3f points[] = {{1, 2, 3}, {4, 5, 6}};
    const unsigned char none[] = {0, 0};
    struct Input
    {
        int count;
        const Vector3f* points;
        const unsigned char* flags;
    };
    const Input inputs[] = {{2, points, none}, {0, points, nullptr}, {3, nullptr, nullptr}};
    for (const Input& in : inputs)
    {
        const OrientedBox box = FitOrientedBox(in.count, in.points, in.flags);
        EXPECT_EQ(box.center, Vector3f(0, 0, 0));
        EXPECT_EQ(box.axis[0], Vector3f::UNIT_X);
        EXPECT_EQ(box.axis[1], Vector3f::UNIT_Y);
        EXPECT_EQ(box.axis[2], Vector3f::UNIT_Z);
        for (float e : box.extent)
            EXPECT_EQ(e, -1.0f);
        const Sphere sphere = FitSphere(in.count, in.points, in.flags);
        EXPECT_EQ(sphere.center, Vector3f(0, 0, 0));
        EXPECT_EQ(sphere.radius, -1.0f);
        // Comparing squares alone would accept the centre, as 0 <= (-1)^2, so a negative radius
        // has to be treated as empty.
        EXPECT_FALSE(PointInSphere(Vector3f(0, 0, 0), sphere));
    }
}

TEST(BoxFit, SinglePointGivesAZeroBoxAndSphere)
{
    const Vector3f point(3, -4, 5);
    const OrientedBox box = FitOrientedBox(1, &point);
    EXPECT_EQ(box.center, point);
    for (float e : box.extent)
        EXPECT_EQ(e, 0.0f);
    const Sphere sphere = FitSphere(1, &point);
    EXPECT_EQ(sphere.center, point);
    EXPECT_EQ(sphere.radius, 0.0f);
    EXPECT_TRUE(PointInBox(point, box));
    EXPECT_TRUE(PointInSphere(point, sphere));
}

TEST(PointTests, BoundariesCountAsInside)
{
    // The box covers 0 to 2 in x, -1 to 3 in y and -2 to 4 in z, so (0, -1, 4) is one of its
    // corners.
    const OrientedBox box = AxisAlignedBox(Vector3f(1, 1, 1), 1, 2, 3);
    EXPECT_TRUE(PointInBox(Vector3f(2, 1, 1), box));
    EXPECT_TRUE(PointInBox(Vector3f(0, -1, 4), box));
    EXPECT_FALSE(PointInBox(Vector3f(2.001f, 1, 1), box));
    EXPECT_FALSE(PointInBox(Vector3f(1, 1, -2.01f), box));

    const Sphere sphere(Vector3f(1, 2, 3), 2);
    EXPECT_TRUE(PointInSphere(Vector3f(1, 4, 3), sphere));
    EXPECT_TRUE(PointInSphere(Vector3f(-1, 2, 3), sphere));
    EXPECT_FALSE(PointInSphere(Vector3f(1, 4.001f, 3), sphere));
}

TEST(SphereFit, CentreIsTheMeanAndRadiusTheFarthestPoint)
{
    const Vector3f points[] = {{0, 0, 0}, {2, 0, 0}, {0, 2, 0}, {-2, -2, 0}};
    // The mean is the origin and the farthest point, (-2, -2, 0), sets the radius. It is not the
    // smallest enclosing sphere: one of radius about 2.36 around (-1/3, -1/3, 0) would also hold
    // the points.
    const Sphere sphere = FitSphere(4, points);
    EXPECT_EQ(sphere.center, Vector3f(0, 0, 0));
    EXPECT_FLOAT_EQ(sphere.radius, std::sqrt(8.0f));
}

struct MergeCase
{
    const char* name;
    Sphere s0, s1;
    Sphere expected;
};

TEST(SphereMerge, Cases)
{
    // When neither sphere holds the other, the radius is half the sum of the distance and both
    // radii, and the centre lies that radius less the first one's from the first centre. For radii
    // 1 and 2 at distance 4: (4 + 1 + 2) / 2 = 3.5, with the centre at 3.5 - 1 = 2.5.
    const MergeCase cases[] = {
        {"inner second", Sphere({0, 0, 0}, 5), Sphere({1, 1, 0}, 1), Sphere({0, 0, 0}, 5)},
        {"inner first", Sphere({1, 1, 0}, 1), Sphere({0, 0, 0}, 5), Sphere({0, 0, 0}, 5)},
        {"touching inside", Sphere({0, 0, 0}, 3), Sphere({1, 0, 0}, 2), Sphere({0, 0, 0}, 3)},
        // Equal spheres: the second one is returned (its centre is -0).
        {"equal", Sphere({0, 0, 0}, 1), Sphere({-0.0f, 0, 0}, 1), Sphere({-0.0f, 0, 0}, 1)},
        {"unit spheres 4 apart", Sphere({0, 0, 0}, 1), Sphere({4, 0, 0}, 1), Sphere({2, 0, 0}, 3)},
        {"different radii", Sphere({0, 0, 0}, 1), Sphere({0, 4, 0}, 2), Sphere({0, 2.5f, 0}, 3.5f)},
    };
    for (const MergeCase& c : cases)
    {
        const Sphere merged = MergeSpheres(c.s0, c.s1);
        EXPECT_EQ(merged.center, c.expected.center) << c.name;
        EXPECT_FLOAT_EQ(merged.radius, c.expected.radius) << c.name;
    }
}

TEST(BoxMerge, WithItselfGivesTheSameBox)
{
    OrientedBox box;
    box.center = Vector3f(1, 2, 3);
    const Matrix3f rotation(Vector3f(0, 0.6f, 0.8f), 2.2f);
    for (int i = 0; i < 3; ++i)
        box.axis[i] = rotation.GetColumn(i);
    // These extents are not sorted: unlike a fit, a merge has to keep the order of the axes here.
    box.extent[0] = 0.5f;
    box.extent[1] = 4;
    box.extent[2] = 2;
    const OrientedBox merged = MergeOrientedBoxes(box, box);
    ExpectVector(merged.center, box.center, 1e-5f);
    for (int i = 0; i < 3; ++i)
    {
        ExpectVector(merged.axis[i], box.axis[i], 1e-5f);
        EXPECT_NEAR(merged.extent[i], box.extent[i], 1e-5f);
    }
}

TEST(BoxMerge, ContainsBothBoxes)
{
    const OrientedBox a = AxisAlignedBox(Vector3f(-3, 0, 0), 1, 1, 1);
    OrientedBox b = AxisAlignedBox(Vector3f(4, 2, 1), 2, 0.5f, 1);
    const Matrix3f rotation(Vector3f(0, 0, 1), -2.5f);
    for (int i = 0; i < 3; ++i)
        b.axis[i] = rotation.GetColumn(i);
    // The quaternion of b's axes comes out on the other hemisphere from a's
    // (negative w); the merge must still average along the shorter arc.
    const OrientedBox merged = MergeOrientedBoxes(a, b);
    // The cast gives both list elements the same type, which the range loop needs to deduce its
    // list; b is not const.
    for (const OrientedBox* box : {&a, static_cast<const OrientedBox*>(&b)})
    {
        for (const Vector3f& corner : Corners(*box))
            EXPECT_TRUE(ContainsWithin(merged, corner, 1e-4f));
    }
    // The merged axes are turned by half of b's angle, -2.5 / 2 = -1.25 about Z, because a is not
    // turned.
    EXPECT_NEAR(merged.axis[0].Dot(Vector3f::UNIT_X), std::cos(1.25f), 1e-5f);
    EXPECT_NEAR(merged.axis[0].Dot(Vector3f::UNIT_Y), std::sin(-1.25f), 1e-5f);
    EXPECT_NEAR(merged.axis[0].Cross(merged.axis[1]).Dot(merged.axis[2]), 1.0f, 1e-5f);
}

// Gives +1 for a rotation and -1 for a reflection when the columns are orthonormal.
float Determinant(const Vector3f& c0, const Vector3f& c1, const Vector3f& c2)
{
    return c0.Cross(c1).Dot(c2);
}

// On random symmetric matrices the eigenvalues ascend, the eigenvectors are
// eigenvectors, and their matrix is a rotation.
TEST(SymmetricEigenSolver, RandomSymmetricMatrices)
{
    // A fixed seed gives the same matrices on each run with the same library, so a trial number in
    // a failure message can be found again.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> value(-10.0f, 10.0f);
    for (int trial = 0; trial < 500; ++trial)
    {
        float m[3][3];
        for (int r = 0; r < 3; ++r)
        {
            for (int c = r; c < 3; ++c)
                m[r][c] = m[c][r] = value(random);
        }
        if (trial % 5 == 0)
            m[0][2] = m[2][0] = 0.0f; // the already-tridiagonal path
        SymmetricEigenSolver solver(3);
        for (int r = 0; r < 3; ++r)
        {
            for (int c = 0; c < 3; ++c)
                solver.Element(r, c) = m[r][c];
        }
        solver.Solve3();

        EXPECT_LE(solver.GetEigenvalue(0), solver.GetEigenvalue(1)) << "trial " << trial;
        EXPECT_LE(solver.GetEigenvalue(1), solver.GetEigenvalue(2)) << "trial " << trial;
        const Vector3f v[3] = {solver.GetEigenvector(0), solver.GetEigenvector(1), solver.GetEigenvector(2)};
        EXPECT_NEAR(Determinant(v[0], v[1], v[2]), 1.0f, 1e-4f) << "trial " << trial;
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(v[i].Length(), 1.0f, 1e-4f);
            const float lambda = solver.GetEigenvalue(i);
            for (int r = 0; r < 3; ++r)
            {
                // Row r of m times the vector has to equal lambda times component r. Eigenvalues
                // can reach about 30 here, three entries of 10 in a row, hence the looser
                // tolerance.
                const float av = m[r][0] * v[i].x + m[r][1] * v[i].y + m[r][2] * v[i].z;
                const float lv = lambda * (r == 0 ? v[i].x : (r == 1 ? v[i].y : v[i].z));
                EXPECT_NEAR(av, lv, 1e-3f) << "trial " << trial << " vector " << i;
            }
        }
    }
}

TEST(SymmetricEigenSolver, DiagonalInputIsSortedWithoutIterations)
{
    // The elements left unset have to start at zero for this to be a diagonal matrix.
    SymmetricEigenSolver solver(3);
    solver.Element(0, 0) = 5;
    solver.Element(1, 1) = -2;
    solver.Element(2, 2) = 3;
    solver.Solve3();
    EXPECT_EQ(solver.GetEigenvalue(0), -2.0f);
    EXPECT_EQ(solver.GetEigenvalue(1), 3.0f);
    EXPECT_EQ(solver.GetEigenvalue(2), 5.0f);
    // Columns exchanged twice (Y and Z to the front), a rotation already.
    EXPECT_TRUE(solver.IsRotation());
    EXPECT_EQ(solver.GetEigenvector(0), Vector3f(0, 1, 0));
    EXPECT_EQ(solver.GetEigenvector(1), Vector3f(0, 0, 1));
    EXPECT_EQ(solver.GetEigenvector(2), Vector3f(1, 0, 0));

    // One exchange makes a reflection; the first column is negated.
    SymmetricEigenSolver swapped(3);
    swapped.Element(0, 0) = 2;
    swapped.Element(1, 1) = 1;
    swapped.Element(2, 2) = 3;
    swapped.Solve3();
    EXPECT_EQ(swapped.GetEigenvector(0), Vector3f(-0.0f, -1, -0.0f));
    EXPECT_EQ(swapped.GetEigenvector(1), Vector3f(1, 0, 0));
    EXPECT_EQ(swapped.GetEigenvector(2), Vector3f(0, 0, 1));
}

TEST(SymmetricEigenSolver, OtherSizesGiveNoEigenvectors)
{
    SymmetricEigenSolver solver(2);
    solver.Element(0, 0) = 1;
    solver.Element(1, 1) = 2;
    // Solve3 works on 3x3 input; with size 2 the first eigenvalue and eigenvector read as zero,
    // even though the diagonal is not zero.
    solver.Solve3();
    EXPECT_EQ(solver.GetEigenvector(0), Vector3f(0, 0, 0));
    EXPECT_EQ(solver.GetEigenvalue(0), 0.0f);
}

} // namespace
