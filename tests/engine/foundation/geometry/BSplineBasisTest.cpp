/*
 * Checks a B-spline basis: which knot span a parameter falls in, and what the basis functions add
 * up to there. The GetKey cases pass t by reference and read it back, because the lookup also
 * wraps or clamps it. Later cases set explicit interior knots, sum the functions that Compute
 * reports as active, and finally watch when derivative tables come into being.
 */
#include "engine/foundation/geometry/BSplineBasis.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

using namespace Fm3;

namespace
{

TEST(BSplineBasis, PeriodicBasisWrapsTheParameter)
{
    BSplineBasisf basis;
    // Eight points of degree 3 leave 8 - 3 = 5 spans of width 0.2, and keys start at the degree:
    // 0.25 * 5 = 1.25 falls in span 1, so the key is 1 + 3 = 4.
    basis.CreateUniform(8, 3, false);
    struct Case
    {
        float t;
        float wrapped;
        int key;
    } const cases[] = {
        {0.25f, 0.25f, 4},
        {1.25f, 0.25f, 4},
        {-0.25f, 0.75f, 6},
        {3.5f, 0.5f, 5},
        {1.0f, 0.0f, 3},
        // Wraps to 1 in float arithmetic; kept inside the knot range.
        {-1e-9f, 0.0f, 3},
        {std::numeric_limits<float>::quiet_NaN(), 0.0f, 3},
        {std::numeric_limits<float>::infinity(), 0.0f, 3},
    };
    for (const Case& c : cases)
    {
        float t = c.t;
        EXPECT_EQ(basis.GetKey(t), c.key) << c.t;
        EXPECT_FLOAT_EQ(t, c.wrapped) << c.t;
    }
}

TEST(BSplineBasis, OpenBasisClampsTheParameter)
{
    BSplineBasisf basis;
    basis.CreateUniform(4, 3, true);
    struct Case
    {
        float t;
        float clamped;
        int key;
    } const cases[] = {
        {-0.5f, 0, 3}, {0, 0, 3},    {0.5f, 0.5f, 3},
        {1, 1, 3},     {1.5f, 1, 3}, {std::numeric_limits<float>::quiet_NaN(), 0, 3},
    };
    for (const Case& c : cases)
    {
        float t = c.t;
        EXPECT_EQ(basis.GetKey(t), c.key) << c.t;
        EXPECT_EQ(t, c.clamped) << c.t;
    }

    BSplineBasisf longer;
    longer.CreateUniform(7, 2, true); // interior knots 0.2, 0.4, 0.6, 0.8
    float t = 0.5f;
    EXPECT_EQ(longer.GetKey(t), 4);
    // The largest float below 1 must still give the last span, 4 + 2 = 6, and not round up to 7,
    // which is past the last control point.
    t = 0.99999994f;
    EXPECT_EQ(longer.GetKey(t), 6);
}

TEST(BSplineBasis, NonUniformKnots)
{
    const float interior[2] = {0.3f, 0.6f};
    BSplineBasisf basis;
    basis.CreateNonUniform(5, 2, interior); // knots 0 0 0 .3 .6 1 1 1
    EXPECT_FALSE(basis.IsUniform());
    EXPECT_TRUE(basis.IsOpen());
    EXPECT_EQ(basis.GetKnot(0), 0.3f);
    EXPECT_EQ(basis.GetKnot(1), 0.6f);
    EXPECT_EQ(basis.GetKnot(2), FLT_MAX);
    EXPECT_EQ(basis.GetKnot(-3), FLT_MAX);

    // A knot belongs to the span on its right, so 0.3 gives 3, but 1.0 stays in the last span
    // because nothing follows it.
    struct Case
    {
        float t;
        int key;
    } const cases[] = {{0.1f, 2}, {0.3f, 3}, {0.59f, 3}, {0.6f, 4}, {0.99f, 4}, {1.0f, 4}};
    for (const Case& c : cases)
    {
        float t = c.t;
        EXPECT_EQ(basis.GetKey(t), c.key) << c.t;
    }

    BSplineBasisf uniform;
    uniform.CreateUniform(5, 2, true);
    EXPECT_EQ(uniform.GetKnot(0), FLT_MAX);
}

TEST(BSplineBasis, ValuesSumToOneAndDerivativesToZero)
{
    // The span from 0.5 to 0.55 is narrow and 0.52 falls inside it; derivatives grow as spans
    // shrink, so the tolerances below widen with the order.
    const float interior[3] = {0.1f, 0.5f, 0.55f};
    BSplineBasisf open, periodic, nonUniform;
    open.CreateUniform(6, 3, true);
    periodic.CreateUniform(7, 3, false);
    nonUniform.CreateNonUniform(6, 2, interior);
    for (BSplineBasisf* basis : {&open, &periodic, &nonUniform})
    {
        for (float t : {0.0f, 0.05f, 0.3f, 0.52f, 0.77f, 1.0f})
        {
            int imin = -1;
            int imax = -1;
            basis->Compute(t, 3, imin, imax);
            ASSERT_EQ(imax - imin, basis->GetDegree());
            float sum[4] = {0, 0, 0, 0};
            for (int i = imin; i <= imax; ++i)
            {
                sum[0] += basis->GetD0(i);
                sum[1] += basis->GetD1(i);
                sum[2] += basis->GetD2(i);
                sum[3] += basis->GetD3(i);
            }
            EXPECT_NEAR(sum[0], 1, 1e-5f) << t;
            EXPECT_NEAR(sum[1], 0, 1e-3f) << t;
            EXPECT_NEAR(sum[2], 0, 1e-1f) << t;
        }
    }
}

TEST(BSplineBasis, DerivativeTablesAreMadeOnFirstUse)
{
    BSplineBasisd basis;
    basis.CreateUniform(5, 3, true);
    int imin = 0;
    int imax = 0;
    basis.Compute(0.5, 0, imin, imax);
    EXPECT_FALSE(basis.HasDerivativeTable(1));
    // Asking for order 2 also builds order 1, but not order 3.
    basis.Compute(0.5, 2, imin, imax);
    EXPECT_TRUE(basis.HasDerivativeTable(1));
    EXPECT_TRUE(basis.HasDerivativeTable(2));
    EXPECT_FALSE(basis.HasDerivativeTable(3));
}

} // namespace
