#pragma once

#include "engine/foundation/geometry/BSplineBasis.h"
#include "engine/foundation/geometry/IntegratedCurve.h"

namespace Fm3
{

class Stream;

// A B-spline curve over [0, 1]. A closed curve (loop) repeats the first
// `replicate` control points after the n given ones: one when its basis is
// open or non-uniform, the degree when it is periodic and uniform.
template <typename Real>
class BSplineCurve : public IntegratedCurve<Real>
{
public:
    using Vector = CurveVector<Real>;

    // Copies the points and makes a uniform basis of the given degree. The
    // caller keeps 1 <= degree <= n - 1 and n >= 2.
    BSplineCurve(int n, const Vector* points, int degree, bool loop, bool open);
    // Takes the points, loop flag, degree and open flag of the source; the
    // copy is always uniform (the knots of a non-uniform source are dropped).
    BSplineCurve(const BSplineCurve& source);
    ~BSplineCurve() override;
    BSplineCurve& operator=(const BSplineCurve&) = delete;

    Vector GetPosition(Real t) const override;
    Vector GetFirstDerivative(Real t) const override;
    Vector GetSecondDerivative(Real t) const override;
    Vector GetThirdDerivative(Real t) const override;
    // Always 0.
    Real GetVariation(Real t0, Real t1, const Vector* p0, const Vector* p1) const override;

    // Any output may be null; the highest one asked for decides how many
    // derivative tables the basis fills.
    void Compute(Real t, Vector* position, Vector* first, Vector* second, Vector* third) const;

    // The n points given, without the replicated ones.
    int GetControlPointCount() const { return numCtrlPoints; }
    // The points held, the replicated ones included.
    int GetStoredPointCount() const { return numCtrlPoints + replicate; }
    const Vector* GetControlPoints() const { return ctrlPoints; }
    bool IsLoop() const { return loop; }
    bool IsOpen() const { return basis.IsOpen(); }
    bool IsUniform() const { return basis.IsUniform(); }
    int GetDegree() const { return basis.GetDegree(); }
    const BSplineBasis<Real>& GetBasis() const { return basis; }

    // The curve's record in the object stream: n, degree, loop, open,
    // uniform, the n given points and n - d + 1 knot slots. Load refuses a
    // record with n < 2 or a degree outside 1..n-1 (the curve stays as it
    // was, the stream is marked as failed and a line is logged).
    bool Save(Stream& stream) const;
    bool Load(Stream& stream);
    int GetStreamSize() const;

private:
    void SetPoints(int n, const Vector* points, int replicateCount);

    int numCtrlPoints;
    Vector* ctrlPoints;
    bool loop;
    mutable BSplineBasis<Real> basis; // evaluation fills its tables
    int replicate;
};

extern template class BSplineCurve<float>;
extern template class BSplineCurve<double>;

using BSplineCurvef = BSplineCurve<float>;
using BSplineCurved = BSplineCurve<double>;

} // namespace Fm3
