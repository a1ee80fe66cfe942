#pragma once

#include "engine/foundation/geometry/ParametricCurve.h"

namespace Fm3
{

// A curve that measures its arc length by integrating its speed and finds
// the parameter for a length by Newton's method.
template <typename Real>
class IntegratedCurve : public ParametricCurve<Real>
{
public:
    // Romberg integration of the speed, order 8.
    Real GetLength(Real t0, Real t1) const override;
    // tmin for a length <= 0, tmax for one >= the total length; REAL_MAX
    // when the iterations run out (also for iterations <= 0).
    Real GetTime(Real length, int iterations, Real tolerance) const override;

protected:
    IntegratedCurve(Real tmin, Real tmax) : ParametricCurve<Real>(tmin, tmax) {}
    IntegratedCurve(const IntegratedCurve&) = default;
    IntegratedCurve& operator=(const IntegratedCurve&) = default;
};

extern template class IntegratedCurve<float>;
extern template class IntegratedCurve<double>;

using IntegratedCurvef = IntegratedCurve<float>;
using IntegratedCurved = IntegratedCurve<double>;

} // namespace Fm3
