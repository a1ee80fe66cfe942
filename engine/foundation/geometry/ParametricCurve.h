#pragma once

#include "engine/foundation/geometry/CurveVector.h"

namespace Fm3
{

// A curve in 3-D over the parameter interval [tmin, tmax].
template <typename Real>
class ParametricCurve
{
public:
    using Vector = CurveVector<Real>;

    virtual ~ParametricCurve();

    virtual Vector GetPosition(Real t) const = 0;
    virtual Vector GetFirstDerivative(Real t) const = 0;
    virtual Vector GetSecondDerivative(Real t) const = 0;
    virtual Vector GetThirdDerivative(Real t) const = 0;
    // Arc length between two parameters.
    virtual Real GetLength(Real t0, Real t1) const = 0;
    // The parameter at which the arc length from tmin equals length.
    virtual Real GetTime(Real length, int iterations, Real tolerance) const = 0;
    // p0 and p1 may be null.
    virtual Real GetVariation(Real t0, Real t1, const Vector* p0, const Vector* p1) const = 0;

    Real GetMinTime() const { return tmin; }
    Real GetMaxTime() const { return tmax; }
    Real GetTotalLength() const { return GetLength(tmin, tmax); }
    Real GetSpeed(Real t) const { return CurveMath::Length(GetFirstDerivative(t)); }

protected:
    ParametricCurve(Real tmin, Real tmax) : tmin(tmin), tmax(tmax) {}
    ParametricCurve(const ParametricCurve&) = default;
    ParametricCurve& operator=(const ParametricCurve&) = default;

    Real tmin;
    Real tmax;
};

extern template class ParametricCurve<float>;
extern template class ParametricCurve<double>;

using ParametricCurvef = ParametricCurve<float>;
using ParametricCurved = ParametricCurve<double>;

} // namespace Fm3
