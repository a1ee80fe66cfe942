#pragma once

// The sample table and stream record shared by the single- and
// double-precision segmented curves.

#include "engine/foundation/core/Array.h"
#include "engine/foundation/geometry/BSplineCurve.h"
#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"
#include "engine/foundation/stream/StreamFormatVersion.h"

#include <cmath>
#include <cstdint>

namespace Fm3
{

// One point of the table and the curve parameter it lies at.
template <typename Real>
struct CurveSample
{
    CurveVector<Real> point;
    Real parameter;
};

// A spacing the table can be built with: a positive finite number.
template <typename Real>
bool IsUsableSpacing(Real spacing)
{
    return spacing > Real(0) && std::isfinite(spacing);
}

// Appends samples of the curve one spacing apart (as straight chords) from
// parameter 0 on, and hands out the end point and the length of the line.
template <typename Real>
void BuildCurveSamples(const BSplineCurve<Real>& curve, Real spacing, Array<CurveSample<Real>>& samples,
                       CurveVector<Real>& endPoint, Real& totalLength)
{
    using Vector = CurveVector<Real>;
    const Real tolerance = Real(0.00001);
    const Real step = Real(0.25) / static_cast<Real>(curve.GetControlPointCount());
    const Real s2 = spacing * spacing;

    Vector p = curve.GetPosition(Real(0));
    Real t = Real(0);
    samples.Append(CurveSample<Real>{p, Real(0)});
    for (;;)
    {
        // Coarse search for the first step that leaves the sphere of one spacing.
        Real e = step;
        while (t + e < Real(1))
        {
            if (CurveMath::SquaredDistance(p, curve.GetPosition(t + e)) >= s2)
                break;
            e += step;
        }
        // Also when the steps sum to exactly 1 (as they do from t = 0 for 2,
        // 4, 8 ... control points): else the bisection below would put a
        // sample closer than one spacing onto the end.
        if (t + e >= Real(1))
        {
            e = Real(1) - t;
            if (CurveMath::SquaredDistance(p, curve.GetPosition(Real(1))) < s2)
                break; // the rest is shorter than one spacing
        }

        // Bisection for the parameter one spacing away.
        Real lo = Real(0);
        Real hi = e;
        Real f = (lo + hi) / Real(2);
        while (hi - lo >= tolerance)
        {
            if (CurveMath::SquaredDistance(p, curve.GetPosition(t + f)) > s2)
                hi = f;
            else
                lo = f;
            f = (lo + hi) / Real(2);
        }

        const Real next = t + f;
        if (!(next > t))
            break; // the step is lost to rounding: t could never reach 1
        t = next;
        p = curve.GetPosition(t);
        samples.Append(CurveSample<Real>{p, t});
        if (t >= Real(1))
            break;
    }

    endPoint = curve.GetPosition(Real(1));
    totalLength = spacing * static_cast<Real>(samples.GetQuantity() - 1) +
                  CurveMath::Length(CurveMath::Subtract(endPoint, p));
}

namespace SegmentedCurveStream
{

inline bool WriteReal(Stream& stream, float value)
{
    return stream.WriteValue4(value);
}

inline bool WriteReal(Stream& stream, double value)
{
    return stream.WriteValue8(value);
}

inline bool ReadReal(Stream& stream, float& value)
{
    return stream.ReadValue4(value);
}

inline bool ReadReal(Stream& stream, double& value)
{
    return stream.ReadValue8(value);
}

// Reads the record after the Object part: the word of streams older than
// 1.03, the spacing and the source curve into `curve`. A bad spacing or
// curve marks the stream as failed (so the load fails) and logs why.
template <typename Real>
bool ReadRecord(Stream& stream, const char* className, Real& spacing, BSplineCurve<Real>& curve)
{
    if (stream.GetVersion().IsOlderThan(StreamFormatVersion(1, 3)))
    {
        std::int32_t unused = 0;
        if (!stream.ReadValue4(unused))
            return false;
    }
    if (!ReadReal(stream, spacing) || !curve.Load(stream))
        return false;
    if (!IsUsableSpacing(spacing))
    {
        Log::Error("%s::Load: spacing %g is not a positive length", className, static_cast<double>(spacing));
        // A read past the end is refused and marks the stream as failed.
        char unused = 0;
        stream.ReadBytes(stream.GetBytesLeft() + 1, &unused);
        return false;
    }
    return true;
}

// The curve's placeholder before its record is read: three points, degree 2.
template <typename Real>
BSplineCurve<Real> MakePlaceholderCurve()
{
    const CurveVector<Real> points[3] = {CurveVector<Real>(Real(0), Real(0), Real(0)),
                                         CurveVector<Real>(Real(1), Real(0), Real(0)),
                                         CurveVector<Real>(Real(2), Real(0), Real(0))};
    return BSplineCurve<Real>(3, points, 2, false, false);
}

} // namespace SegmentedCurveStream

} // namespace Fm3
