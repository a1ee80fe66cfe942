/*
 * Checks the conversion between Z, Y, X angles and a rotation matrix in both directions, and two
 * helpers with edge values: the clamped arcsine and the quaternion normalisation. The angle tests
 * build a matrix, decompose it, and compare either the angles or, where these aren't unique, the
 * matrix rebuilt from them. Each test makes its own values, so they can run in any order.
 */
#include "engine/foundation/math/Maths.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Quaternionf.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Fm3;

namespace
{

void ExpectNear(const Matrix3f& a, const Matrix3f& b, float tolerance)
{
    for (int i = 0; i < 9; ++i)
        EXPECT_NEAR(a.entry[i], b.entry[i], tolerance) << "entry " << i;
}

TEST(EulerAnglesTest, ZyxAnglesRoundTripAwayFromThePoles)
{
    const float angles[][3] = {
        {0.0f, 0.0f, 0.0f},  {0.3f, 0.0f, 0.0f},   {0.0f, -0.4f, 0.0f}, {0.0f, 0.0f, 1.1f},
        {2.5f, 1.2f, -3.0f}, {-3.1f, -1.5f, 0.7f}, {1.0f, 1.5f, 2.0f},
    };
    for (const auto& a : angles)
    {
        Matrix3f m;
        m.FromEulerAnglesZYX(a[0], a[1], a[2]);
        // Rz * Ry * Rx: x turns first, z last.
        const Matrix3f expected = Matrix3f(Vector3f::UNIT_Z, a[0]) *
                                  (Matrix3f(Vector3f::UNIT_Y, a[1]) * Matrix3f(Vector3f::UNIT_X, a[2]));
        ExpectNear(m, expected, 1e-6f);
        // No tested angle is 9, so an output left unwritten fails below.
        float z = 9, y = 9, x = 9;
        EXPECT_TRUE(m.ToEulerAnglesZYX(z, y, x));
        // Looser than the matrix bound: at y = 1.5 the cosine is about 0.07, so an error in sin y
        // grows some 14 times in the angle.
        EXPECT_NEAR(z, a[0], 2e-4f) << a[0] << " " << a[1] << " " << a[2];
        EXPECT_NEAR(y, a[1], 2e-4f) << a[0] << " " << a[1] << " " << a[2];
        EXPECT_NEAR(x, a[2], 2e-4f) << a[0] << " " << a[1] << " " << a[2];
    }
}

TEST(EulerAnglesTest, PolesGiveFalseWithXZeroAndTheSameMatrix)
{
    for (float y : {Math::HALF_PI, -Math::HALF_PI})
    {
        Matrix3f m;
        // Entry (2, 0) of Rz * Ry * Rx is -sin y, hence -1 for y = pi/2.
        m.FromEulerAnglesZYX(0.4f, y, 0.9f);
        // Force the exact pole the decomposition tests for.
        m(2, 0) = y > 0 ? -1.0f : 1.0f;
        float z = 9, yy = 9, x = 9;
        EXPECT_FALSE(m.ToEulerAnglesZYX(z, yy, x));
        // At a pole only one combination of z and x is fixed. With x = 0, z takes the whole turn:
        // 0.4 - 0.9 = -0.5 at y = pi/2, and 0.4 + 0.9 = 1.3 at y = -pi/2.
        EXPECT_EQ(x, 0.0f);
        EXPECT_EQ(yy, y);
        Matrix3f back;
        back.FromEulerAnglesZYX(z, yy, x);
        ExpectNear(back, m, 1e-5f);
    }
}

TEST(EulerAnglesTest, SafeAsinClampsItsArgument)
{
    const float cases[][2] = {
        {-2.0f, -Math::HALF_PI}, {-1.0f, -Math::HALF_PI}, {0.0f, 0.0f},
        {0.5f, std::asin(0.5f)}, {1.0f, Math::HALF_PI},   {7.0f, Math::HALF_PI},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(SafeAsin(c[0]), c[1], 1e-6f) << c[0];
    EXPECT_EQ(SafeAsin(1.0f), Math::HALF_PI);
}

TEST(EulerAnglesTest, QuaternionNormalizeScalesOrZeroes)
{
    Quaternionf q(2.0f, 0.0f, 0.0f, 0.0f);
    EXPECT_FLOAT_EQ(q.Normalize(), 2.0f);
    EXPECT_EQ(q.w, 1.0f);
    Quaternionf r(1.0f, 1.0f, 1.0f, 1.0f);
    EXPECT_FLOAT_EQ(r.Normalize(), 2.0f);
    EXPECT_FLOAT_EQ(r.x, 0.5f);
    Quaternionf tiny(1e-7f, 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(tiny.Normalize(), 0.0f);
    EXPECT_EQ(tiny.w, 0.0f) << "at or below 1e-6 everything becomes 0";
}

} // namespace
