/*
 * Checks the Romberg integrator against integrals with known values, in float and in double. The
 * integrands receive a user pointer, through which one of them counts its calls, so the tests fix
 * the cost of an order as well as its accuracy.
 */
#include "engine/foundation/geometry/RombergIntegral.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace Fm3;

namespace
{

struct Counted
{
    int calls = 0;
    int power = 1;
};

float Power(float x, void* data)
{
    // The integrator passes the pointer through untyped, so callers of Power must hand in a
    // Counted.
    Counted* counted = static_cast<Counted*>(data);
    ++counted->calls;
    return std::pow(x, static_cast<float>(counted->power));
}

double Linear(double x, void*)
{
    return 3.0 * x - 2.0;
}

TEST(RombergIntegral, LinearFunctionsAreExactAtEveryOrder)
{
    for (int order = 1; order <= 10; ++order)
    {
        // Integral of 3x - 2 over [-1, 3] is 4.
        EXPECT_NEAR(RombergIntegral<double>(order, -1.0, 3.0, &Linear, nullptr), 4.0, 1e-12) << order;
    }
}

TEST(RombergIntegral, OrdersAndEvaluationCounts)
{
    struct Case
    {
        int order;
        int power;
        float a, b;
        float expected;
        // Order n evaluates 2^(n-1) + 1 points: 2 for order 1, 3 for order 2, 129 for order 8.
        int calls;
    } const cases[] = {
        {1, 2, 0, 1, 0.5f, 2},                                           // the trapezoid
        {2, 4, 0, 1, 1.25f / 6.0f, 3},                                   // Simpson's rule
        {8, 2, 0, 1, 1.0f / 3.0f, 129},                                  // the order used for arc length
        {8, 4, 0, 2, 6.4f, 129},        {8, 2, 1, 0, -1.0f / 3.0f, 129}, // reversed bounds
    };
    for (const Case& c : cases)
    {
        Counted counted;
        counted.power = c.power;
        const float result = RombergIntegral<float>(c.order, c.a, c.b, &Power, &counted);
        // The tolerance scales with the expected value, which must therefore not be zero.
        EXPECT_NEAR(result, c.expected, 1e-6f * std::fabs(c.expected)) << c.order << " x^" << c.power;
        EXPECT_EQ(counted.calls, c.calls);
    }
}

} // namespace
