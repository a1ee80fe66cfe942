/*
 * Converts between curve parameter and arc length: length is the integral of speed, and the
 * inverse is searched with Newton steps that use that same speed as the derivative.
 */
#include "engine/foundation/geometry/IntegratedCurve.h"

#include "engine/foundation/geometry/RombergIntegral.h"

#include <cmath>

namespace Fm3
{

namespace
{

template <typename Real>
Real SpeedAt(Real t, void* curve)
{
    // The cast must name the type whose pointer GetLength passed as void.
    return static_cast<const IntegratedCurve<Real>*>(curve)->GetSpeed(t);
}

} // namespace

template <typename Real>
Real IntegratedCurve<Real>::GetLength(Real t0, Real t1) const
{
    return RombergIntegral<Real>(8, t0, t1, &SpeedAt<Real>,
                                 const_cast<void*>(static_cast<const void*>(this)));
}

template <typename Real>
Real IntegratedCurve<Real>::GetTime(Real length, int iterations, Real tolerance) const
{
    const Real tmin = this->tmin;
    const Real tmax = this->tmax;
    if (length <= Real(0))
        return tmin;
    const Real total = this->GetTotalLength();
    if (length >= total)
        return tmax;

    // Total is above 0 here, since length is positive and smaller. Length 4 of 10 over [0, 1]
    // starts at t = 0.4.
    const Real r = length / total;
    Real t = (Real(1) - r) * tmin + r * tmax;
    for (int i = 0; i < iterations; ++i)
    {
        const Real difference = GetLength(tmin, t) - length;
        // The tolerance is a length, not a parameter step.
        if (std::fabs(difference) < tolerance)
            return t;
        t -= difference / this->GetSpeed(t);
    }
    return CurveTraits<Real>::MAX;
}

template class IntegratedCurve<float>;
template class IntegratedCurve<double>;

} // namespace Fm3
