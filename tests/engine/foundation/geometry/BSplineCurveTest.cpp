/*
 * Compares B-spline curves with results worked out by other means, then takes them through a
 * stream. Positions and derivatives are held against the Bezier formulas, arc lengths against a
 * straight line and a round trip through GetTime, and non-uniform knots against a separate de Boor
 * evaluation. The stream cases wrap a curve in a small Object, save it, cut out or replace the
 * curve's bytes and load the result, which pins the record layout byte by byte.
 */
#include "engine/foundation/geometry/BSplineCurve.h"

#include "engine/foundation/stream/StreamTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

using namespace Fm3;
using StreamTesting::LogLines;

namespace
{

template <typename V>
void ExpectVector(const V& actual, const V& expected, double tolerance)
{
    EXPECT_NEAR(actual.x, expected.x, tolerance);
    EXPECT_NEAR(actual.y, expected.y, tolerance);
    EXPECT_NEAR(actual.z, expected.z, tolerance);
}

template <typename V, typename R>
V Combine(R a, const V& p, R b, const V& q, R c, const V& r, R d, const V& s)
{
    return V(a * p.x + b * q.x + c * r.x + d * s.x, a * p.y + b * q.y + c * r.y + d * s.y,
             a * p.z + b * q.z + c * r.z + d * s.z);
}

template <typename Real>
class BSplineCurveBezier : public ::testing::Test
{
};

using Precisions = ::testing::Types<float, double>;
TYPED_TEST_SUITE(BSplineCurveBezier, Precisions);

// An open uniform cubic over four points has the knots 0,0,0,0,1,1,1,1: it
// is the cubic Bezier curve of those points, derivatives included.
TYPED_TEST(BSplineCurveBezier, OpenCubicOverFourPointsIsTheBezierCurve)
{
    using Real = TypeParam;
    using V = CurveVector<Real>;
    const V p[4] = {V(0, 0, 0), V(1, 3, -1), V(4, 2, 5), V(6, -2, 1)};
    const BSplineCurve<Real> curve(4, p, 3, false, true);
    // The factors of 10 to 1000 applied to this below allow for the growing weights of the
    // derivatives: they reach 3 for the first, 12 for the second and 18 for the third.
    const double tolerance = sizeof(Real) == 4 ? 2e-5 : 1e-12;
    for (Real t : {Real(0), Real(0.2), Real(0.5), Real(0.75), Real(1)})
    {
        SCOPED_TRACE(t);
        const Real s = 1 - t;
        ExpectVector(curve.GetPosition(t),
                     Combine(s * s * s, p[0], 3 * s * s * t, p[1], 3 * s * t * t, p[2], t * t * t, p[3]),
                     tolerance * 10);
        ExpectVector(curve.GetFirstDerivative(t),
                     Combine(-3 * s * s, p[0], 3 * s * s - 6 * s * t, p[1], 6 * s * t - 3 * t * t, p[2],
                             3 * t * t, p[3]),
                     tolerance * 100);
        ExpectVector(curve.GetSecondDerivative(t),
                     Combine(6 * s, p[0], -12 * s + 6 * t, p[1], 6 * s - 12 * t, p[2], 6 * t, p[3]),
                     tolerance * 1000);
        ExpectVector(curve.GetThirdDerivative(t),
                     Combine(Real(-6), p[0], Real(18), p[1], Real(-18), p[2], Real(6), p[3]),
                     tolerance * 1000);
    }
    // Clamped outside [0, 1].
    ExpectVector(curve.GetPosition(Real(-0.5)), p[0], 0);
    ExpectVector(curve.GetPosition(Real(1.5)), p[3], 0);

    // All outputs of one evaluation at once agree with the single ones.
    V position, first, second, third;
    curve.Compute(Real(0.3), &position, &first, &second, &third);
    ExpectVector(position, curve.GetPosition(Real(0.3)), 0);
    ExpectVector(first, curve.GetFirstDerivative(Real(0.3)), 0);
    ExpectVector(third, curve.GetThirdDerivative(Real(0.3)), 0);
}

// Five points in the plane y = 0, about 10 from the origin. The stream cases build curves from the
// first n of them, so n must not exceed 5.
const Vector3f pentagon[5] = {Vector3f(10, 0, 0), Vector3f(3, 0, 9.5f), Vector3f(-8, 0, 6),
                              Vector3f(-8, 0, -6), Vector3f(3, 0, -9.5f)};

TEST(BSplineCurve, ClosedCurvesRepeatTheirFirstPoints)
{
    struct Case
    {
        bool open;
        int degree;
        // Points held after repetition: a periodic loop repeats as many as its degree, 5 + 3 = 8
        // or 5 + 2 = 7, while an open loop repeats just the first, 5 + 1 = 6.
        int held;
    } const cases[] = {{false, 3, 8}, {true, 3, 6}, {false, 2, 7}};
    for (const Case& c : cases)
    {
        const BSplineCurvef curve(5, pentagon, c.degree, true, c.open);
        EXPECT_EQ(curve.GetControlPointCount(), 5);
        ASSERT_EQ(curve.GetStoredPointCount(), c.held);
        for (int i = 5; i < c.held; ++i)
            EXPECT_EQ(curve.GetControlPoints()[i], pentagon[i - 5]);
    }

    // Periodic: the curve closes on itself and parameters wrap by whole laps.
    const BSplineCurvef closed(5, pentagon, 3, true, false);
    ExpectVector(closed.GetPosition(0.0f), closed.GetPosition(0.9999999f), 1e-4);
    ExpectVector(closed.GetPosition(1.25f), closed.GetPosition(0.25f), 1e-6);
    ExpectVector(closed.GetPosition(-0.25f), closed.GetPosition(0.75f), 1e-6);
    ExpectVector(closed.GetFirstDerivative(0.0f), closed.GetFirstDerivative(0.9999999f), 1e-2);

    // Not closed: nothing repeated.
    const BSplineCurvef plain(5, pentagon, 3, false, true);
    EXPECT_EQ(plain.GetStoredPointCount(), 5);
}

TEST(BSplineCurve, ArcLengthAndTheParameterOfALength)
{
    const Vector3f line[2] = {Vector3f(1, 1, 1), Vector3f(7, 9, 1)};
    // From (1, 1, 1) to (7, 9, 1) is sqrt(36 + 64) = 10. Degree 1 over two points moves at
    // constant speed, so a length of 2.5 is reached at t = 2.5 / 10 = 0.25.
    const BSplineCurvef straight(2, line, 1, false, true);
    EXPECT_FLOAT_EQ(straight.GetTotalLength(), 10);
    EXPECT_FLOAT_EQ(straight.GetSpeed(0.3f), 10);
    EXPECT_NEAR(straight.GetTime(2.5f, 10, 1e-5f), 0.25f, 1e-6f);

    const BSplineCurvef curved(5, pentagon, 3, false, true);
    const float total = curved.GetTotalLength();
    // The control polygon is about 46.9 long, which bounds the curve from above; 20 is a loose
    // lower limit that catches a length near zero.
    EXPECT_GT(total, 20.0f);
    for (float fraction : {0.1f, 0.5f, 0.9f})
    {
        const float length = fraction * total;
        const float t = curved.GetTime(length, 20, 1e-4f);
        // GetTime answers FLT_MAX when it does not converge, so this stops before that value goes
        // into GetLength.
        ASSERT_LT(t, 1.0f);
        EXPECT_NEAR(curved.GetLength(0, t), length, 1e-4f) << fraction;
    }

    // The ends need no iteration: a length of zero or less gives 0 and one of at least the total
    // gives 1, even with 0 iterations as for total + 5. A length in between needs iterations and a
    // tolerance that can be met.
    struct Case
    {
        float length;
        int iterations;
        float tolerance;
        float expected;
    } const cases[] = {
        {0, 10, 1e-4f, 0}, // nothing: tmin
        {-3, 10, 1e-4f, 0},
        {total, 10, 1e-4f, 1}, // all of it: tmax
        {total + 5, 0, 1e-4f, 1},
        {0.5f * total, 0, 1e-4f, FLT_MAX}, // no iterations
        {0.5f * total, 3, 0.0f, FLT_MAX},  // a tolerance never met
    };
    for (const Case& c : cases)
        EXPECT_EQ(curved.GetTime(c.length, c.iterations, c.tolerance), c.expected) << c.length;
    EXPECT_EQ(curved.GetVariation(0, 1, nullptr, nullptr), 0.0f);
}

// De Boor's algorithm for an open curve with the given full knot vector: an
// independent check of the basis tables.
Vector3f DeBoor(const std::vector<float>& knots, const std::vector<Vector3f>& points, int degree, float t)
{
    // k becomes the span holding t. The limit on k keeps t = 1 in the last span instead of running
    // on over the repeated end knots.
    int k = degree;
    while (k + 1 < static_cast<int>(points.size()) && t >= knots[k + 1])
        ++k;
    // Just degree + 1 points act on a span, those from k - degree to k.
    std::vector<Vector3f> d(points.begin() + (k - degree), points.begin() + (k + 1));
    for (int r = 1; r <= degree; ++r)
    {
        // Going down lets d[j - 1] still hold the value of the round before when d[j] is made from
        // it.
        for (int j = degree; j >= r; --j)
        {
            const int i = j + k - degree;
            // With knots 0,0,0,0.25,1,1,1, degree 2 and t = 0.1, k is 2. Round 1 has alpha 0.1 / 1
            // = 0.1 for j = 2 and 0.1 / 0.25 = 0.4 for j = 1; round 2 has 0.4. The two knots
            // enclose span k, so the divisor is not zero while that span has a width.
            const float alpha = (t - knots[i]) / (knots[i + 1 + degree - r] - knots[i]);
            d[j] = (1 - alpha) * d[j - 1] + alpha * d[j];
        }
    }
    return d[degree];
}

// An object whose record is one curve record.
class CurveHolder : public Object
{
    FM3_DECLARE_TYPE

public:
    // Loads into a placeholder: two points, degree 1.
    CurveHolder() : curve(std::make_unique<BSplineCurvef>(2, pentagon, 1, false, true)) {}
    static Object* Factory() { return new CurveHolder; }
    // Reads in the order Save writes, base part first. A refused curve record shows as false in
    // loaded.
    void Load(Stream& stream, StreamLink* record) override
    {
        Object::Load(stream, record);
        loaded = curve->Load(stream);
    }
    void Save(Stream& stream) override
    {
        Object::Save(stream);
        curve->Save(stream);
    }
    int GetStreamSize(const StreamFormatVersion& version) const override
    {
        return Object::GetStreamSize(version) + curve->GetStreamSize();
    }

    std::unique_ptr<BSplineCurvef> curve;
    bool loaded = false;
};

FM3_IMPLEMENT_TYPE(CurveHolder, "BSplineCurveTest.Holder", Object)

class BSplineCurveStream : public ::testing::Test
{
protected:
    // A stream makes its objects through the factory registered for their type, so this has to run
    // before a holder is loaded.
    void SetUp() override { Object::InstallFactory(CurveHolder::ClassType(), &CurveHolder::Factory); }

    // A holder of a new curve over the first n pentagon points.
    static Pointer<CurveHolder> Holding(int n, int degree)
    {
        Pointer<CurveHolder> holder(new CurveHolder);
        holder->curve = std::make_unique<BSplineCurvef>(n, pentagon, degree, false, true);
        return holder;
    }

    // The bytes of the curve record inside a saved holder stream (before the
    // record's dynamic-attribute count).
    static std::string Record(const std::string& stream, int size)
    {
        // The holder is the stream's one object and saves its curve last, so the record ends 4
        // bytes before the end. For a size of 83 these are the bytes from length - 87 up to length
        // - 4.
        return stream.substr(stream.size() - 4 - static_cast<std::size_t>(size),
                             static_cast<std::size_t>(size));
    }

    static std::string WithRecord(const std::string& stream, int oldSize, const std::string& record)
    {
        return stream.substr(0, stream.size() - 4 - static_cast<std::size_t>(oldSize)) + record +
               stream.substr(stream.size() - 4);
    }

    // Loads a holder stream; null when the load fails.
    static Pointer<CurveHolder> Load(const std::string& bytes)
    {
        // Link runs only after Load has succeeded. The returned pointer has to keep the object
        // alive, as the stream is gone once this function returns.
        Stream stream;
        if (!stream.Load(bytes.data(), static_cast<int>(bytes.size())) || !stream.Link() ||
            stream.GetObjectCount() != 1)
            return Pointer<CurveHolder>();
        return Pointer<CurveHolder>(static_cast<CurveHolder*>(stream.GetObjectAt(0)));
    }
};

std::string Le32(std::int32_t v)
{
    std::string out(4, '\0');
    std::memcpy(out.data(), &v, 4);
    return out;
}

std::string LeFloat(float f)
{
    std::string out(4, '\0');
    std::memcpy(out.data(), &f, 4);
    return out;
}

TEST_F(BSplineCurveStream, RecordOfAnOpenUniformCurve)
{
    Pointer<CurveHolder> holder = Holding(5, 3);
    // 11 bytes of counts and flags, 60 of points, 3 knot slots.
    ASSERT_EQ(holder->curve->GetStreamSize(), 83);
    const std::string bytes = StreamTesting::SaveOrDie({holder});
    // Count, degree, then one byte each for loop, open and uniform. The length 3 is given because
    // the leading zero byte would otherwise end the string.
    std::string expected = Le32(5) + Le32(3) + std::string("\0\1\1", 3);
    for (const Vector3f& p : pentagon)
        expected += LeFloat(p.x) + LeFloat(p.y) + LeFloat(p.z);
    // There are n - d + 1 = 5 - 3 + 1 = 3 knot slots, and a uniform curve fills them with FLT_MAX.
    expected += LeFloat(FLT_MAX) + LeFloat(FLT_MAX) + LeFloat(FLT_MAX);
    EXPECT_EQ(Record(bytes, 83), expected);

    Pointer<CurveHolder> loaded = Load(bytes);
    ASSERT_TRUE(loaded);
    EXPECT_TRUE(loaded->loaded);
    EXPECT_EQ(loaded->curve->GetDegree(), 3);
    EXPECT_TRUE(loaded->curve->IsOpen());
    EXPECT_TRUE(loaded->curve->IsUniform());
    EXPECT_FALSE(loaded->curve->IsLoop());
    for (float t : {0.0f, 0.3f, 1.0f})
        EXPECT_EQ(loaded->curve->GetPosition(t), holder->curve->GetPosition(t));
}

TEST_F(BSplineCurveStream, NonUniformRecordLoadsSavesBackAndCopiesAsUniform)
{
    Pointer<CurveHolder> holder = Holding(4, 2);
    const int size = holder->curve->GetStreamSize(); // (16 - 2) * 4 + 15
    ASSERT_EQ(size, 71);
    const std::string uniform = StreamTesting::SaveOrDie({holder});

    // The same points with the interior knot at 0.25 instead of 0.5.
    std::string record = Le32(4) + Le32(2) + std::string("\0\1\0", 3);
    for (int i = 0; i < 4; ++i)
        record += LeFloat(pentagon[i].x) + LeFloat(pentagon[i].y) + LeFloat(pentagon[i].z);
    // Of the 4 - 2 + 1 = 3 slots, n - d - 1 = 1 holds a real interior knot and the other two hold
    // FLT_MAX.
    record += LeFloat(0.25f) + LeFloat(FLT_MAX) + LeFloat(FLT_MAX);
    const std::string bytes = WithRecord(uniform, size, record);

    Pointer<CurveHolder> loaded = Load(bytes);
    ASSERT_TRUE(loaded);
    const BSplineCurvef& curve = *loaded->curve;
    EXPECT_FALSE(curve.IsUniform());
    EXPECT_EQ(curve.GetBasis().GetKnot(0), 0.25f);
    const std::vector<float> knots = {0, 0, 0, 0.25f, 1, 1, 1};
    const std::vector<Vector3f> points(pentagon, pentagon + 4);
    for (float t : {0.0f, 0.1f, 0.25f, 0.6f, 0.95f})
        ExpectVector(curve.GetPosition(t), DeBoor(knots, points, 2, t), 1e-5);
    ExpectVector(curve.GetPosition(1.0f), pentagon[3], 1e-6);

    // Saved back byte for byte.
    EXPECT_EQ(Record(StreamTesting::SaveOrDie({loaded}), size), record);

    // A copy keeps points, degree and open flag but not the knots.
    const BSplineCurvef copy(curve);
    EXPECT_TRUE(copy.IsUniform());
    EXPECT_TRUE(copy.IsOpen());
    EXPECT_EQ(copy.GetDegree(), 2);
    ASSERT_EQ(copy.GetStoredPointCount(), 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(copy.GetControlPoints()[i], pentagon[i]);
    const std::vector<float> uniformKnots = {0, 0, 0, 0.5f, 1, 1, 1};
    ExpectVector(copy.GetPosition(0.6f), DeBoor(uniformKnots, points, 2, 0.6f), 1e-5);
}

TEST_F(BSplineCurveStream, RecordsWithImpossibleCountsAreRefused)
{
    Pointer<CurveHolder> holder = Holding(5, 3);
    const std::string good = StreamTesting::SaveOrDie({holder});
    struct Case
    {
        // The degree must be at least 1 and below the point count. The last pair passes that rule,
        // but a million points need 12 million bytes, far more than the record has.
        std::int32_t n, d;
        const char* log;
    } const cases[] = {
        {1, 1, "1 control points with degree 1"},
        {5, 0, "with degree 0"},
        {5, 5, "with degree 5"},
        {5, -2, "with degree -2"},
        {-4, 1, "-4 control points"},
        {0, 0, "0 control points"},
        {1000000, 3, "cut short"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.log);
        std::string record = Record(good, 83);
        record.replace(0, 8, Le32(c.n) + Le32(c.d));
        LogLines log;
        EXPECT_FALSE(Load(WithRecord(good, 83, record)));
        EXPECT_TRUE(log.Has("BSplineCurve::Load")) << log.All();
        EXPECT_TRUE(log.Has(c.log)) << log.All();
    }
}

TEST(BSplineCurve, DoubleRecordSize)
{
    const Vector3d points[5] = {Vector3d(0, 0, 0), Vector3d(1, 0, 0), Vector3d(2, 1, 0), Vector3d(3, 1, 1),
                                Vector3d(4, 0, 1)};
    const BSplineCurved curve(5, points, 3, false, true);
    // 11 bytes of counts and flags, then 15 coordinates and 3 knot slots of 8 bytes: 11 + 18 * 8 =
    // 155, the same as 17 * 8 + 19.
    EXPECT_EQ(curve.GetStreamSize(), (20 - 3) * 8 + 19);
}

} // namespace
