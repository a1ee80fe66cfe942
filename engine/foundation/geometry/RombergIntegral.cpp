/*
 * Integrates a function by halving the trapezoid step at each level and extrapolating the results
 * to cancel error terms. Only two table rows are kept, since each level needs just the one before.
 */
#include "engine/foundation/geometry/RombergIntegral.h"

#include <vector>

namespace Fm3
{

template <typename Real>
Real RombergIntegral(int order, Real a, Real b, Real (*f)(Real, void*), void* userData)
{
    if (order < 1)
        order = 1;
    // Two rows of the Romberg table: the previous level and the one being
    // made; on the stack for the orders in use.
    constexpr int StackOrder = 16;
    Real stackRows[2 * StackOrder];
    std::vector<Real> heapRows;
    Real* previous = stackRows;
    if (order > StackOrder)
    {
        heapRows.resize(2 * static_cast<std::size_t>(order));
        previous = heapRows.data();
    }
    Real* current = previous + (order > StackOrder ? order : StackOrder);

    Real h = b - a;
    previous[0] = Real(0.5) * h * (f(a, userData) + f(b, userData));
    for (int level = 2, points = 1; level <= order; ++level, points *= 2)
    {
        Real sum = Real(0);
        // Only the midpoints of the previous level's intervals are new; earlier samples are
        // already in previous[0].
        for (int m = 1; m <= points; ++m)
            sum += f(a + h * (static_cast<Real>(m) - Real(0.5)), userData);
        current[0] = Real(0.5) * (previous[0] + h * sum);
        Real q = Real(1);
        for (int c = 1; c < level; ++c)
        {
            q *= Real(4);
            // For x * x over [0, 1], the trapezoids 0.5 and 0.375 give (4 * 0.375 - 0.5) / 3 =
            // 1/3, the exact value.
            current[c] = (q * current[c - 1] - previous[c - 1]) / (q - Real(1));
        }
        for (int c = 0; c < level; ++c)
            previous[c] = current[c];
        // Halved only now, because the sum above needs the previous level's width.
        h *= Real(0.5);
    }
    return previous[order - 1];
}

template float RombergIntegral<float>(int, float, float, float (*)(float, void*), void*);
template double RombergIntegral<double>(int, double, double, double (*)(double, void*), void*);

} // namespace Fm3
