#pragma once

namespace Fm3
{

// The basis functions of a B-spline over N control points (the replicated
// points of a closed curve included) of degree d, with N + d + 1 knots, and
// their first three derivatives at one parameter at a time.
//
// An open basis clamps the parameter into [0, 1]; a periodic one wraps it.
// Uniform knots are spaced evenly; a non-uniform basis takes its interior
// knots from the caller and is always open.
template <typename Real>
class BSplineBasis
{
public:
    BSplineBasis();
    virtual ~BSplineBasis();
    BSplineBasis(const BSplineBasis&) = delete;
    BSplineBasis& operator=(const BSplineBasis&) = delete;

    // Both replace whatever the basis held. The caller keeps
    // 1 <= degree <= count - 1; CreateNonUniform reads count - degree - 1
    // interior knots.
    void CreateUniform(int count, int degree, bool open);
    void CreateNonUniform(int count, int degree, const Real* interiorKnots);

    int GetControlPointCount() const { return numCtrlPoints; }
    int GetDegree() const { return degree; }
    bool IsOpen() const { return open; }
    bool IsUniform() const { return uniform; }

    // REAL_MAX for a uniform basis; else knot i + d + 1 while that is an
    // interior knot (index d + 1 to N - 1), REAL_MAX beyond.
    Real GetKnot(int i) const;

    // The knot interval i (d <= i <= N - 1) holding t; t is clamped (open)
    // or wrapped into [0, 1) (periodic) in place.
    int GetKey(Real& t) const;

    // Fills the basis values and, up to order (at most 3), their derivatives
    // for the interval of t; only the entries imin..imax of the last row are
    // meaningful afterwards.
    void Compute(Real t, int order, int& imin, int& imax);

    Real GetD0(int i) const { return bd0[degree][i]; }
    Real GetD1(int i) const { return bd1[degree][i]; }
    Real GetD2(int i) const { return bd2[degree][i]; }
    Real GetD3(int i) const { return bd3[degree][i]; }

    // Whether the table of that derivative (1 to 3) has been made.
    bool HasDerivativeTable(int order) const;

private:
    void Initialize(int count, int degree, bool open);
    void Release();
    Real** MakeTable() const;

    int numCtrlPoints;
    int degree;
    Real* knots;
    bool open;
    bool uniform;
    Real** bd0;
    Real** bd1;
    Real** bd2;
    Real** bd3;
};

extern template class BSplineBasis<float>;
extern template class BSplineBasis<double>;

using BSplineBasisf = BSplineBasis<float>;
using BSplineBasisd = BSplineBasis<double>;

} // namespace Fm3
