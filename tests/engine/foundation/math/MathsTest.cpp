/*
 * Checks the math types and helpers mainly through a table, where a row pairs a small computation
 * with the floats it must give. Every result is flattened to a list of floats, so one
 * parameterised test can compare vectors, matrices, quaternions, colours and scalars alike. The
 * row's tolerance selects between a bitwise and a numeric comparison. Separate tests cover
 * properties that hold for whole families of rotations, and the processor query.
 */
#include "engine/foundation/math/Maths.h"
#include "engine/foundation/math/ColorRGBA.h"
#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Quaternionf.h"
#include "engine/foundation/math/Vector2f.h"
#include "engine/foundation/math/Vector3d.h"
#include "engine/foundation/math/Vector3f.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <vector>

using namespace Fm3;

namespace
{

using Floats = std::vector<float>;

Floats F(const Vector3f& v)
{
    return {v.x, v.y, v.z};
}

// The nine entries are listed row by row, so the expected lists in the table read like the written
// matrix.
Floats F(const Matrix3f& m)
{
    return Floats(m.entry, m.entry + 9);
}

// The order is w, x, y, z, the same as the constructor's arguments.
Floats F(const Quaternionf& q)
{
    return {q.w, q.x, q.y, q.z};
}

Floats F(const ColorRGBA& c)
{
    return {c.r, c.g, c.b, c.a};
}

// The first list is taken by value and extended, so calls can be nested to join three or more
// parts.
Floats Append(Floats a, const Floats& b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A negative number can't be a real tolerance, so it serves as a marker. A tolerance of 0.0f is
// something else: it takes the numeric path, where -0 and +0 count as equal, while Exact tells
// them apart.
constexpr float Exact = -1.0f; // compare bit patterns
const float Inf = std::numeric_limits<float>::infinity();
const float NaN = std::numeric_limits<float>::quiet_NaN();

// One row of the table. The computation is stored as a function and runs only inside its test, so
// a shared constant such as Vector3f::UNIT_X is initialised by then, wherever it is defined.
struct Case
{
    const char* name;
    std::function<Floats()> compute;
    Floats expected;
    float tolerance;
};

Matrix3f RotationAboutX(float angle)
{
    return Matrix3f(Vector3f(1, 0, 0), angle);
}

// A new row needs a name that stays unique after every character other than a letter or digit has
// become an underscore, because the test names are made that way.
const Case cases[] = {
    // Normalisation: the degenerate bound is inclusive; the result is the
    // vector followed by the returned length.
    {"normalize 1e-7 gives zero",
     []
     {
         Vector3f v(1e-7f, 0, 0);
         const float length = v.Normalize();
         return Append(F(v), {length});
     },
     {0, 0, 0, 0},
     Exact},
    {"normalize exactly 1e-6 gives zero",
     []
     {
         Vector3f v(0, 1e-6f, 0);
         const float length = v.Normalize();
         return Append(F(v), {length});
     },
     {0, 0, 0, 0},
     Exact},
    {"normalize 2e-6 is kept",
     []
     {
         // The length is so small that the usual bound of 1e-6 would accept a result wrong by
         // half, hence 1e-12 for this row.
         Vector3f v(0, 0, 2e-6f);
         const float length = v.Normalize();
         return Append(F(v), {length});
     },
     {0, 0, 1, 2e-6f},
     1e-12f},
    {"normalize (0,3,4)",
     []
     {
         Vector3f v(0, 3, 4);
         const float length = v.Normalize();
         return Append(F(v), {length});
     },
     {0, 0.6f, 0.8f, 5},
     1e-6f},
    {"double normalize 1e-8 gives zero, 1e-7 is kept",
     []
     {
         // The double version has a lower threshold than the float one: 1e-7 is still normalised
         // here but gives zero there. The length is multiplied by 1e7 to bring it to 1; unscaled,
         // 1e-7 would pass for 0 within the tolerance.
         Vector3d a(1e-8, 0, 0), b(0, 1e-7, 0);
         const double la = a.Normalize();
         const double lb = b.Normalize();
         return Floats{float(a.x), float(la), float(b.y), float(lb * 1e7)};
     },
     {0, 0, 1, 1},
     1e-6f},
    {"cross product is right-handed",
     []
     {
         // The second product is (2*6 - 3*5, 3*4 - 1*6, 1*5 - 2*4) = (-3, 6, -3). Swapped operands
         // would flip every sign.
         return Append(F(Vector3f::UNIT_X.Cross(Vector3f::UNIT_Y)),
                       F(Vector3f(1, 2, 3).Cross(Vector3f(4, 5, 6))));
     },
     {0, 0, 1, -3, 6, -3},
     Exact},
    {"vector divided by 0", [] { return F(Vector3f(1, 2, 3) / 0.0f); }, {FLT_MAX, FLT_MAX, FLT_MAX}, Exact},
    {"vector divided by -0", [] { return F(Vector3f(1, 2, 3) / -0.0f); }, {FLT_MAX, FLT_MAX, FLT_MAX}, Exact},
    {"vector divided by 4", [] { return F(Vector3f(1, 2, 3) / 4.0f); }, {0.25f, 0.5f, 0.75f}, Exact},
    {"matrix divided by 0",
     []
     {
         // Division by zero fills the matrix with the largest finite float, not with infinity,
         // just as for vectors.
         Matrix3f m(1, 2, 3, 4, 5, 6, 7, 8, 9);
         m /= 0.0f;
         return F(m);
     },
     Floats(9, FLT_MAX), Exact},
    {"inverse of a determinant of 5e-7 is zero",
     [] { return F(Matrix3f(5e-7f, 0, 0, 0, 1, 0, 0, 0, 1).Inverse()); }, Floats(9, 0.0f), Exact},
    {"inverse of a determinant of 1e-6 is zero",
     [] { return F(Matrix3f(1e-6f, 0, 0, 0, 1, 0, 0, 0, 1).Inverse()); }, Floats(9, 0.0f), Exact},
    {"inverse of a determinant of -2e-6 is kept",
     [] { return F(Matrix3f(-2e-6f, 0, 0, 0, 1, 0, 0, 0, 1).Inverse()); },
     {-5e5f, 0, 0, 0, 1, 0, 0, 0, 1},
     0.1f},
    {"inverse of diag(2,4,8)",
     [] { return F(Matrix3f(2, 0, 0, 0, 4, 0, 0, 0, 8).Inverse()); },
     {0.5f, 0, 0, 0, 0.25f, 0, 0, 0, 0.125f},
     Exact},
    {"inverse of a general matrix",
     [] { return F(Matrix3f(2, 0, 1, 1, 1, 0, 0, 3, 1).Inverse()); },
     // det = 2*1 - 0 + 1*3 = 5
     {0.2f, 0.6f, -0.2f, -0.2f, 0.4f, 0.2f, 0.6f, -1.2f, 0.4f},
     1e-6f},
    {"product is row times column",
     [] { return F(Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9) * Matrix3f(1, 0, 2, 0, 1, 0, 3, 0, 1)); },
     {10, 2, 5, 22, 5, 14, 34, 8, 23},
     Exact},
    {"matrix times column vector",
     [] { return F(Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9) * Vector3f(1, 0, -1)); },
     {-2, -2, -2},
     Exact},
    {"transpose",
     [] { return F(Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9).Transpose()); },
     {1, 4, 7, 2, 5, 8, 3, 6, 9},
     Exact},
    {"matrix times scalar",
     [] { return F(Matrix3f(1, 2, 3, 4, 5, 6, 7, 8, 9) * 0.5f); },
     {0.5f, 1, 1.5f, 2, 2.5f, 3, 3.5f, 4, 4.5f},
     Exact},
    {"axis (0,0,1), pi/2 maps X to Y",
     [] { return F(Matrix3f(Vector3f(0, 0, 1), Math::HALF_PI) * Vector3f(1, 0, 0)); },
     {0, 1, 0},
     1e-6f},
    {"axis (1,0,0), pi/2 maps Y to Z",
     [] { return F(RotationAboutX(Math::HALF_PI) * Vector3f(0, 1, 0)); },
     {0, 0, 1},
     1e-6f},
    {"orientation from (0,0,1) is the identity",
     [] { return F(OrientationFromDirection(Vector3f(0, 0, 1))); },
     {1, 0, 0, 0, 1, 0, 0, 0, 1},
     Exact},
    {"orientation from up has zero first columns",
     [] { return F(OrientationFromDirection(Vector3f(0, 1, 0))); },
     {0, 0, 0, 0, 0, 1, 0, 0, 0},
     Exact},
    {"orientation from (2,0,0) normalises the direction",
     [] { return F(OrientationFromDirection(Vector3f(2, 0, 0))); },
     // right = Y x d = (0,0,-2), up = d x right = (0,4,0)
     {0, 0, 1, 0, 1, 0, -1, 0, 0},
     0.0f},
    {"quaternion of the identity",
     [] { return F(Quaternionf(0, 0, 0, 0).FromRotationMatrix(Matrix3f::IDENTITY)); },
     {1, 0, 0, 0},
     Exact},
    {"quaternion of pi about X",
     [] { return F(Quaternionf().FromRotationMatrix(Matrix3f(1, 0, 0, 0, -1, 0, 0, 0, -1))); },
     {0, 1, 0, 0},
     Exact},
    {"quaternion of pi about Y",
     [] { return F(Quaternionf().FromRotationMatrix(Matrix3f(-1, 0, 0, 0, 1, 0, 0, 0, -1))); },
     {0, 0, 1, 0},
     Exact},
    {"quaternion of pi about Z",
     [] { return F(Quaternionf().FromRotationMatrix(Matrix3f(-1, 0, 0, 0, -1, 0, 0, 0, 1))); },
     {0, 0, 0, 1},
     Exact},
    {"quaternion of pi/2 about X",
     [] { return F(Quaternionf().FromRotationMatrix(RotationAboutX(Math::HALF_PI))); },
     {std::sqrt(0.5f), std::sqrt(0.5f), 0, 0},
     1e-6f},
    {"rotation matrix of a quaternion",
     []
     {
         Matrix3f m;
         // This is a turn of pi/2 about Z, since w and z are the cosine and sine of half the
         // angle. Entry (0, 1) is 2 * (x*y - w*z) = -2 * 0.5 = -1.
         Quaternionf(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)).ToRotationMatrix(m);
         return F(m);
     },
     {0, -1, 0, 1, 0, 0, 0, 0, 1},
     1e-6f},
    {"axes of a quaternion are the matrix columns",
     []
     {
         Vector3f axes[3];
         // The same rotation as in the row above. There column 0 is (0, 1, 0), the image of X, and
         // it comes back as axes[0]; reading rows instead would give (0, -1, 0).
         Quaternionf(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f)).ToAxes(axes);
         return Append(Append(F(axes[0]), F(axes[1])), F(axes[2]));
     },
     {0, 1, 0, -1, 0, 0, 0, 0, 1},
     1e-6f},
    {"slerp of q and -q is q",
     []
     {
         // Both ends stand for the same rotation, but their dot product is -1. The second must be
         // negated before blending, otherwise the halfway point would cancel out to zero.
         const Quaternionf q(0.5f, 0.5f, 0.5f, 0.5f);
         return F(Quaternionf().Slerp(0.5f, q, -q));
     },
     {0.5f, 0.5f, 0.5f, 0.5f},
     Exact},
    {"slerp of nearly equal quaternions is the first",
     [] { return F(Quaternionf().Slerp(0.7f, Quaternionf(1, 0, 0, 0), Quaternionf(1, 1e-8f, 0, 0))); },
     {1, 0, 0, 0},
     Exact},
    {"slerp halfway to pi/2 about Z",
     [] {
         // A quaternion holds half the angle, so half of a pi/2 turn appears as the cosine and
         // sine of pi/8.
         return F(
             Quaternionf().Slerp(0.5f, Quaternionf(), Quaternionf(std::sqrt(0.5f), 0, 0, std::sqrt(0.5f))));
     },
     {std::cos(Math::PI / 8), 0, 0, std::sin(Math::PI / 8)},
     1e-6f},
    {"slerp takes the shorter arc",
     []
     {
         // The target is the one of the previous row with all signs flipped, so it is the same
         // rotation. Its dot product with the identity is about -0.71, and the result must still
         // be the one from the short way round.
         return F(
             Quaternionf().Slerp(0.5f, Quaternionf(), Quaternionf(-std::sqrt(0.5f), 0, 0, -std::sqrt(0.5f))));
     },
     {std::cos(Math::PI / 8), 0, 0, std::sin(Math::PI / 8)},
     1e-6f},
    {"Power",
     []
     {
         // Covers whole, negative and fractional exponents and the limits: 0 to the power 0 is 1,
         // 0 to a negative power is infinite, a fractional power of a negative base is NaN, and
         // overflow gives infinity.
         return Floats{Power(0, 2),         Power(2, 0),     Power(2, -2),   Power(4, 0.5f),
                       Power(3, 5),         Power(-2, 3),    Power(0, 0),    Power(0, -1),
                       Power(8, -1.0f / 3), Power(-8, 0.5f), Power(2, 3e9f), Power(10, -45)};
     },
     {0, 1, 0.25f, 2, 243, -8, 1, Inf, 0.5f, NaN, Inf, 0},
     1e-6f},
    {"RatioClamp",
     [] {
         // The arguments are low bound, value, high bound: (5 - 0) / (10 - 0) = 0.5, and values
         // outside the bounds give 0 or 1. With equal bounds, as in (2, 5, 2), the result is 2 and
         // no division by zero takes place.
         return Floats{RatioClamp(2, 5, 2), RatioClamp(0, 5, 10), RatioClamp(0, -1, 10),
                       RatioClamp(0, 11, 10)};
     },
     {2, 0.5f, 0, 1},
     Exact},
    {"SafeAcos",
     [] {
         return Floats{SafeAcos(-1.5f), SafeAcos(-1), SafeAcos(2), SafeAcos(0.5f), SafeAcos(0)};
     },
     {Math::PI, Math::PI, 0, Math::PI / 3, Math::HALF_PI},
     1e-6f},
    {"Sign",
     [] {
         // The comparison is bitwise, so Sign(-0.0f) must return +0 and not pass its argument
         // through.
         return Floats{Sign(3), Sign(-0.1f), Sign(0), Sign(-0.0f)};
     },
     {1, -1, 0, 0},
     Exact},
    {"BlendPoints halves b only",
     []
     {
         // The numbers follow a*t + b*(1 - t)/2: for the first component 2*0.5 + 8*0.5/2 = 3. At t
         // = 0 nothing of a is left, and half of b remains.
         return Append(F(BlendPoints(Vector3f(2, 4, 6), Vector3f(8, 8, 8), 0.5f)),
                       F(BlendPoints(Vector3f(1, 1, 1), Vector3f(2, 4, 6), 0)));
     },
     {3, 4, 5, 1, 2, 3},
     Exact},
    {"Compare of +0 and -0 differs, != does not",
     []
     {
         // Operator == goes by bytes like Compare, while != goes by value. For these two vectors
         // both are therefore false, so neither operator can be replaced by the negation of the
         // other.
         const Vector3f a(0, 0, 0), b(-0.0f, 0, 0);
         return Floats{float(a.Compare(b) != 0), float(a != b), float(a == b), float(a == a)};
     },
     {1, 0, 0, 1},
     Exact},
    {"Compare goes by bytes in memory order",
     // 1.0f is 00 00 80 3f and 2.0f 00 00 00 40: the third byte decides.
     []
     {
         // The order is consistent but not numeric: 0x80 is greater than 0x00, so 1 sorts after 2.
         return Floats{float(Vector3f(1, 0, 0).Compare(Vector3f(2, 0, 0))),
                       float(Vector3f(2, 0, 0).Compare(Vector3f(1, 0, 0)))};
     },
     {1, -1},
     Exact},
    {"matrix and 2-vector Compare see -0",
     []
     {
         Matrix3f m = Matrix3f::ZERO;
         // In memory -0.0f ends in the byte 0x80 where +0 has 0x00, so the zero matrix compares as
         // less.
         m.entry[8] = -0.0f;
         return Floats{float(Matrix3f::ZERO.Compare(m)), float(Vector2f(0, 0).Compare(Vector2f(0, -0.0f)))};
     },
     {-1, -1},
     Exact},
    {"ColorRGBA clamp and scaling",
     []
     {
         // Clamping covers alpha too: 2 becomes 1. Scaling doesn't clamp, so 2 * 4 stays 8.
         ColorRGBA c(-0.5f, 0.5f, 1.5f, 2);
         c.Clamp();
         return Append(F(c), F(2.0f * ColorRGBA(1, 2, 3, 4)));
     },
     {0, 0.5f, 1, 1, 2, 4, 6, 8},
     Exact},
    {"average of points",
     []
     {
         // An empty array must give (0, 0) and not a division by its count of zero.
         Array<Vector2f> none;
         Array<Vector2f> two;
         two.Append(Vector2f(1, 2));
         two.Append(Vector2f(3, 6));
         const Vector2f a = AverageOfPoints2f(none), b = AverageOfPoints2f(two);
         return Floats{a.x, a.y, b.x, b.y};
     },
     {0, 0, 2, 4},
     Exact},
    {"constants",
     [] {
         // The expected values come from atan(1) = pi/4, so they don't depend on the constants
         // being tested.
         return Floats{Math::PI, Math::TWO_PI, Math::DEG_TO_RAD * 180, float(Math::PI_D)};
     },
     {4 * std::atan(1.0f), 8 * std::atan(1.0f), 4 * std::atan(1.0f), float(4 * std::atan(1.0))},
     Exact},
};

// GoogleTest finds this overload by argument lookup, so it must stay in the namespace of Case.
// Without it a failure would show the raw bytes of the row.
void PrintTo(const Case& c, std::ostream* os)
{
    *os << c.name;
}

class MathsPrimitives : public ::testing::TestWithParam<Case>
{
};

TEST_P(MathsPrimitives, GivesTheExpectedValues)
{
    const Case& c = GetParam();
    const Floats actual = c.compute();
    // Fatal on purpose, because the loop indexes both lists with the same counter.
    ASSERT_EQ(actual.size(), c.expected.size());
    for (std::size_t i = 0; i < actual.size(); ++i)
    {
        const float want = c.expected[i];
        const float got = actual[i];
        // NaN is tested first because it equals nothing, not even itself. Infinities go by bits,
        // since their difference is NaN and no tolerance could accept it. For the rest the
        // tolerance is relative above 1 and absolute below: an expected 243 at 1e-6 may be off by
        // about 2.4e-4.
        if (std::isnan(want))
            EXPECT_TRUE(std::isnan(got)) << "component " << i;
        else if (c.tolerance == Exact || std::isinf(want))
            EXPECT_EQ(0, std::memcmp(&want, &got, sizeof(float)))
                << "component " << i << ": " << got << " vs " << want;
        else
            EXPECT_NEAR(got, want, c.tolerance * std::fmax(1.0f, std::fabs(want))) << "component " << i;
    }
}

INSTANTIATE_TEST_SUITE_P(Table, MathsPrimitives, ::testing::ValuesIn(cases),
                         [](const ::testing::TestParamInfo<Case>& info)
                         {
                             // GoogleTest accepts only letters, digits and underscores here. The
                             // cast matters because isalnum is undefined for negative char values.
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 name += (std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_');
                             return name;
                         });

// Matrix and quaternion conversions agree for arbitrary rotations, and the
// columns of a rotation are the images of the axes.
TEST(MathsRotations, QuaternionAndMatrixRoundTrip)
{
    // All four axes have unit length, for example 0.48² + 0.6² + 0.64² = 1.
    const Vector3f axes[] = {{1, 0, 0}, {0, 0.6f, 0.8f}, {-0.48f, 0.6f, 0.64f}, {0, 0, -1}};
    // The trace, 1 + 2 cos(angle), is about 2.91 and 0.35 for the first two angles and about -0.81
    // and -1 for the others. At 3.1 the w of the quaternion is only about 0.02, so x, y and z must
    // carry the rotation.
    const float angles[] = {0.3f, 1.9f, -2.7f, 3.1f};
    for (const Vector3f& axis : axes)
    {
        for (float angle : angles)
        {
            const Matrix3f m(axis, angle);
            Quaternionf q;
            q.FromRotationMatrix(m);
            EXPECT_NEAR(q.Dot(q), 1.0f, 1e-5f);
            Matrix3f back;
            // The comparison is made on matrices because q and -q describe the same rotation, so
            // the components alone could differ in sign.
            q.ToRotationMatrix(back);
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(back.entry[i], m.entry[i], 1e-5f) << "angle " << angle << " entry " << i;
            const Vector3f image = m * Vector3f::UNIT_Y;
            const Vector3f column = m.GetColumn(1);
            // Written with != because that goes by value; == would also reject a zero of the other
            // sign.
            EXPECT_TRUE(!(image != column));
            // A positive angle turns counter-clockwise about the axis: the
            // rotation of a perpendicular vector follows axis x vector.
            const Vector3f along = Vector3f::UNIT_Z.Cross(axis).SquaredLength() > 0.1f
                                       ? Vector3f::UNIT_Z.Cross(axis)
                                       : Vector3f::UNIT_X.Cross(axis);
            // The vector Z x axis vanishes for the axis (0, 0, -1), which is why X replaces Z
            // there. For a small angle the displacement is about 0.01 * (axis x along), so its dot
            // product with that vector is positive only if the turn has the right direction.
            const Vector3f turned = Matrix3f(axis, 1e-2f) * along - along;
            EXPECT_GT(turned.Dot(axis.Cross(along)), 0.0f);
            const Matrix3f inverse = m.Inverse();
            const Matrix3f transpose = m.Transpose();
            // The inverse of a rotation is its transpose, which checks Inverse without a second
            // formula.
            for (int i = 0; i < 9; ++i)
                EXPECT_NEAR(inverse.entry[i], transpose.entry[i], 1e-5f);
        }
    }
}

TEST(MathsProcessor, ReportsSseOnX86)
{
#if defined(__x86_64__)
    // SSE is part of the x86-64 baseline, so no such processor may report false.
    EXPECT_TRUE(IsSseSupported());
#else
    GTEST_SKIP() << "not an x86 processor";
#endif
}

} // namespace
