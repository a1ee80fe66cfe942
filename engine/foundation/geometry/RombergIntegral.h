#pragma once

namespace Fm3
{

// The integral of f(x, userData) from a to b by Romberg's method of the
// given order (at least 1): order r evaluates f 2^(r-1) + 1 times.
template <typename Real>
Real RombergIntegral(int order, Real a, Real b, Real (*f)(Real, void*), void* userData);

extern template float RombergIntegral<float>(int, float, float, float (*)(float, void*), void*);
extern template double RombergIntegral<double>(int, double, double, double (*)(double, void*), void*);

} // namespace Fm3
