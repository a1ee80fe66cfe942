/*
 * Evaluates B-spline basis functions and their derivatives with the Cox-de Boor recurrence. One of
 * the Create methods must run first: it sets the sizes, the knot vector and the value table.
 * Compute then finds the knot interval of the parameter and fills triangular tables, one row per
 * degree, of which the last row holds the results read by GetD0 to GetD3. The tables are members
 * and are overwritten by the next Compute, so results must be read before that.
 */
#include "engine/foundation/geometry/BSplineBasis.h"

#include "engine/foundation/core/Allocate2D.h"
#include "engine/foundation/geometry/CurveVector.h"

#include <cmath>

namespace Fm3
{

template <typename Real>
BSplineBasis<Real>::BSplineBasis()
    : numCtrlPoints(0), degree(0), knots(nullptr), open(false), uniform(false), bd0(nullptr), bd1(nullptr),
      bd2(nullptr), bd3(nullptr)
{
}

template <typename Real>
BSplineBasis<Real>::~BSplineBasis()
{
    Release();
}

// Frees everything the basis owns and nulls the pointers, so that it can run again before a new
// Initialize and in the destructor.
template <typename Real>
void BSplineBasis<Real>::Release()
{
    delete[] knots;
    knots = nullptr;
    Free2D(bd0);
    Free2D(bd1);
    Free2D(bd2);
    Free2D(bd3);
    bd0 = bd1 = bd2 = bd3 = nullptr;
}

// Sized from the current numCtrlPoints and degree, so both must be set before. Rows are degrees 0
// to d, columns are basis function indices.
template <typename Real>
Real** BSplineBasis<Real>::MakeTable() const
{
    const int rows = degree + 1;
    const int columns = numCtrlPoints + degree;
    Real** table = Allocate2D<Real>(columns, rows);
    for (int r = 0; r < rows; ++r)
    {
        for (int c = 0; c < columns; ++c)
            table[r][c] = Real(0);
    }
    return table;
}

template <typename Real>
void BSplineBasis<Real>::Initialize(int count, int newDegree, bool isOpen)
{
    // Dropping the derivative tables too is necessary: Compute makes a table only where the
    // pointer is null, and an old one would keep the old size.
    Release();
    numCtrlPoints = count;
    degree = newDegree;
    open = isOpen;
    knots = new Real[static_cast<unsigned>(count + newDegree + 1)];
    bd0 = MakeTable();
}

template <typename Real>
void BSplineBasis<Real>::CreateUniform(int count, int newDegree, bool isOpen)
{
    Initialize(count, newDegree, isOpen);
    uniform = true;
    const int d = degree;
    const int n = numCtrlPoints;
    // The number of knot intervals inside [0, 1]; it divides below, so count must be greater than
    // the degree.
    const Real span = static_cast<Real>(n - d);
    // With 6 points and degree 3 the open knots are 0, 0, 0, 0, 1/3, 2/3, 1, 1, 1, 1. The repeated
    // ends make the curve start at the first control point and end at the last.
    if (open)
    {
        for (int i = 0; i <= d; ++i)
            knots[i] = Real(0);
        for (int i = d + 1; i < n; ++i)
            knots[i] = static_cast<Real>(i - d) / span;
        for (int i = n; i <= n + d; ++i)
            knots[i] = Real(1);
    }
    else
    {
        // The same spacing runs on past both ends: 6 points with degree 3 give -1, -2/3, -1/3, 0,
        // 1/3, 2/3, 1, 4/3, 5/3, 2.
        for (int i = 0; i <= n + d; ++i)
            knots[i] = static_cast<Real>(i - d) / span;
    }
}

template <typename Real>
void BSplineBasis<Real>::CreateNonUniform(int count, int newDegree, const Real* interiorKnots)
{
    Initialize(count, newDegree, true);
    uniform = false;
    const int d = degree;
    const int n = numCtrlPoints;
    for (int i = 0; i <= d; ++i)
        knots[i] = Real(0);
    // The values are copied, so the caller may free interiorKnots afterwards. They should rise
    // strictly between 0 and 1, since Compute divides by knot differences.
    for (int i = d + 1; i < n; ++i)
        knots[i] = interiorKnots[i - d - 1];
    for (int i = n; i <= n + d; ++i)
        knots[i] = Real(1);
}

template <typename Real>
Real BSplineBasis<Real>::GetKnot(int i) const
{
    if (uniform)
        return CurveTraits<Real>::MAX;
    const int index = i + degree + 1;
    if (index >= degree + 1 && index <= numCtrlPoints - 1)
        return knots[index];
    return CurveTraits<Real>::MAX;
}

template <typename Real>
int BSplineBasis<Real>::GetKey(Real& t) const
{
    // The end t = 1 belongs to no half-open interval, so it is assigned to the last one, N - 1.
    if (open)
    {
        if (!(t > Real(0))) // NaN counts as the start
        {
            t = Real(0);
            return degree;
        }
        if (t >= Real(1))
        {
            t = Real(1);
            return numCtrlPoints - 1;
        }
    }
    else if (t < Real(0) || t >= Real(1))
    {
        t -= std::floor(t);
        // A tiny negative t rounds to 1 here, and a NaN or an infinity stays
        // outside: both would index past the knots.
        if (!(t >= Real(0) && t < Real(1)))
            t = Real(0);
    }
    else if (!(t >= Real(0)))
    {
        t = Real(0);
    }

    int i;
    if (uniform)
    {
        // Even spacing gives the interval directly: with 6 points, degree 3 and t = 0.5 it is 3 +
        // int(1.5) = 4, and 0.5 lies between knots 1/3 and 2/3.
        i = degree + static_cast<int>(static_cast<Real>(numCtrlPoints - degree) * t);
    }
    else
    {
        i = numCtrlPoints;
        // Looks for the first knot above t; the interval starts one knot before it.
        for (int k = degree + 1; k <= numCtrlPoints; ++k)
        {
            if (t < knots[k])
            {
                i = k - 1;
                break;
            }
        }
    }
    // Rounding of the product (or knots that do not rise) can land one
    // interval past the last; there are no basis functions there.
    return i < numCtrlPoints ? i : numCtrlPoints - 1;
}

template <typename Real>
bool BSplineBasis<Real>::HasDerivativeTable(int order) const
{
    switch (order)
    {
        case 1:
            return bd1 != nullptr;
        case 2:
            return bd2 != nullptr;
        case 3:
            return bd3 != nullptr;
        default:
            return bd0 != nullptr;
    }
}

template <typename Real>
void BSplineBasis<Real>::Compute(Real t, int order, int& imin, int& imax)
{
    // Derivative tables are made on first demand and then kept, so a basis asked only for
    // positions never allocates them.
    if (order >= 1 && !bd1)
        bd1 = MakeTable();
    if (order >= 2 && !bd2)
        bd2 = MakeTable();
    if (order >= 3 && !bd3)
        bd3 = MakeTable();

    // May clamp or wrap t, so the differences below must be taken after it.
    const int i = GetKey(t);
    const int d = degree;
    const Real* k = knots;

    // Row 0 is 1 on the interval of t and 0 elsewhere, and its derivatives are 0. Only entry i is
    // set; the loops below read nothing outside the triangle i - j to i, so leftovers of earlier
    // calls do no harm.
    bd0[0][i] = Real(1);
    if (order >= 1)
        bd1[0][i] = Real(0);
    if (order >= 2)
        bd2[0][i] = Real(0);
    if (order >= 3)
        bd3[0][i] = Real(0);

    const Real left = t - k[i];
    const Real right = k[i + 1] - t;
    // Fills the two edges of the triangle, where one of the recurrence's two terms is zero. Each
    // divisor covers at least the interval from k[i] to k[i + 1], so it is not zero while that
    // interval has a length. For t midway in an interval, row 1 becomes 0.5 and 0.5.
    for (int j = 1; j <= d; ++j)
    {
        const Real e0 = Real(1) / (k[i + j] - k[i]);
        const Real e1 = Real(1) / (k[i + 1] - k[i - j + 1]);
        bd0[j][i] = left * bd0[j - 1][i] * e0;
        bd0[j][i - j] = right * bd0[j - 1][i - j + 1] * e1;
        if (order >= 1)
        {
            // Product rule applied to the line above: the linear factor has slope 1, or -1 on the
            // falling side. For higher orders only one extra term remains, with the order as its
            // factor, hence the 2 and 3 below.
            bd1[j][i] = (left * bd1[j - 1][i] + bd0[j - 1][i]) * e0;
            bd1[j][i - j] = (right * bd1[j - 1][i - j + 1] - bd0[j - 1][i - j + 1]) * e1;
        }
        if (order >= 2)
        {
            bd2[j][i] = (left * bd2[j - 1][i] + Real(2) * bd1[j - 1][i]) * e0;
            bd2[j][i - j] = (right * bd2[j - 1][i - j + 1] - Real(2) * bd1[j - 1][i - j + 1]) * e1;
        }
        if (order >= 3)
        {
            bd3[j][i] = (left * bd3[j - 1][i] + Real(3) * bd2[j - 1][i]) * e0;
            bd3[j][i - j] = (right * bd3[j - 1][i - j + 1] - Real(3) * bd2[j - 1][i - j + 1]) * e1;
        }
    }

    // Fills the inside of each row from the two neighbours in the row above. It needs the edges
    // from the loop above, and starts at 2 because row 1 has only edges.
    for (int j = 2; j <= d; ++j)
    {
        for (int m = i - j + 1; m < i; ++m)
        {
            const Real a0 = t - k[m];
            const Real a1 = k[m + j + 1] - t;
            const Real e0 = Real(1) / (k[m + j] - k[m]);
            const Real e1 = Real(1) / (k[m + j + 1] - k[m + 1]);
            bd0[j][m] = a0 * bd0[j - 1][m] * e0 + a1 * bd0[j - 1][m + 1] * e1;
            if (order >= 1)
            {
                bd1[j][m] = (a0 * bd1[j - 1][m] + bd0[j - 1][m]) * e0 +
                            (a1 * bd1[j - 1][m + 1] - bd0[j - 1][m + 1]) * e1;
            }
            if (order >= 2)
            {
                bd2[j][m] = (a0 * bd2[j - 1][m] + Real(2) * bd1[j - 1][m]) * e0 +
                            (a1 * bd2[j - 1][m + 1] - Real(2) * bd1[j - 1][m + 1]) * e1;
            }
            if (order >= 3)
            {
                bd3[j][m] = (a0 * bd3[j - 1][m] + Real(3) * bd2[j - 1][m]) * e0 +
                            (a1 * bd3[j - 1][m + 1] - Real(3) * bd2[j - 1][m + 1]) * e1;
            }
        }
    }

    // The d + 1 functions that are not zero on this interval.
    imin = i - d;
    imax = i;
}

// The member definitions are in this file, so each supported Real must be instantiated here.
template class BSplineBasis<float>;
template class BSplineBasis<double>;

} // namespace Fm3
