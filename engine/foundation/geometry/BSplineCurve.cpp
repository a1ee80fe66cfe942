/*
 * Evaluates B-spline curves over the parameter range 0 to 1 and writes them to and reads them from
 * a stream. The curve holds the control points, extended by copies of the first ones when it is a
 * loop, and a basis sized for the extended count. Each evaluation has the basis compute its
 * weights and then sums the weighted points. Points are set before the basis is created, because
 * the basis size depends on the number of copies.
 */
#include "engine/foundation/geometry/BSplineCurve.h"

#include "engine/foundation/log/Log.h"
#include "engine/foundation/stream/Stream.h"

#include <cstdint>
#include <vector>

namespace Fm3
{

namespace
{

// The overloads choose the width by Real, so a float curve stores 4-byte values and a double curve
// 8-byte ones; a record must be loaded with the Real it was saved with.
bool WriteReal(Stream& stream, float value)
{
    return stream.WriteValue4(value);
}

bool WriteReal(Stream& stream, double value)
{
    return stream.WriteValue8(value);
}

bool ReadReals(Stream& stream, int count, float* values)
{
    return stream.ReadValues4(count, values);
}

bool ReadReals(Stream& stream, int count, double* values)
{
    return stream.ReadValues8(count, values);
}

// A read past the end is refused and marks the stream as failed, which makes
// the running load fail.
void RefuseRecord(Stream& stream)
{
    char unused = 0;
    stream.ReadBytes(stream.GetBytesLeft() + 1, &unused);
}

} // namespace

template <typename Real>
BSplineCurve<Real>::BSplineCurve(int n, const Vector* points, int degree, bool isLoop, bool open)
    : IntegratedCurve<Real>(Real(0), Real(1)), numCtrlPoints(0), ctrlPoints(nullptr), loop(isLoop),
      replicate(0)
{
    // An open loop needs one copy of the first point to end where it starts; a periodic loop needs
    // as many as the degree, so that its last intervals blend into the first. Four points with
    // degree 3 become 0, 1, 2, 3, 0, 1, 2 and the basis gets a count of 7.
    SetPoints(n, points, isLoop ? (open ? 1 : degree) : 0);
    basis.CreateUniform(n + replicate, degree, open);
}

template <typename Real>
BSplineCurve<Real>::BSplineCurve(const BSplineCurve& source)
    : IntegratedCurve<Real>(source), numCtrlPoints(0), ctrlPoints(nullptr), loop(source.loop), replicate(0)
{
    SetPoints(source.numCtrlPoints, source.ctrlPoints, source.replicate);
    basis.CreateUniform(numCtrlPoints + replicate, source.GetDegree(), source.IsOpen());
}

template <typename Real>
BSplineCurve<Real>::~BSplineCurve()
{
    delete[] ctrlPoints;
}

// The caller keeps replicateCount <= n, as the copies are read from the start of points.
template <typename Real>
void BSplineCurve<Real>::SetPoints(int n, const Vector* points, int replicateCount)
{
    Vector* fresh = new Vector[static_cast<unsigned>(n + replicateCount)];
    for (int i = 0; i < n; ++i)
        fresh[i] = points[i];
    for (int i = 0; i < replicateCount; ++i)
        fresh[n + i] = points[i];
    // Freed only after copying, so points may lie in the curve's own array.
    delete[] ctrlPoints;
    ctrlPoints = fresh;
    numCtrlPoints = n;
    replicate = replicateCount;
}

template <typename Real>
void BSplineCurve<Real>::Compute(Real t, Vector* position, Vector* first, Vector* second, Vector* third) const
{
    // The highest derivative asked for sets the order, as each one is built from those below it.
    // Null outputs are skipped.
    const int order = third ? 3 : (second ? 2 : (first ? 1 : 0));
    int imin = 0;
    int imax = 0;
    basis.Compute(t, order, imin, imax);

    Vector* outputs[4] = {position, first, second, third};
    for (int k = 0; k < 4; ++k)
    {
        if (!outputs[k])
            continue;
        Vector sum(Real(0), Real(0), Real(0));
        // Only degree + 1 points have any weight at t. The index can reach into the copies behind
        // the first numCtrlPoints entries.
        for (int i = imin; i <= imax; ++i)
        {
            const Real weight = k == 0   ? basis.GetD0(i)
                                : k == 1 ? basis.GetD1(i)
                                : k == 2 ? basis.GetD2(i)
                                         : basis.GetD3(i);
            sum = CurveMath::AddScaled(sum, weight, ctrlPoints[i]);
        }
        *outputs[k] = sum;
    }
}

template <typename Real>
typename BSplineCurve<Real>::Vector BSplineCurve<Real>::GetPosition(Real t) const
{
    Vector result;
    Compute(t, &result, nullptr, nullptr, nullptr);
    return result;
}

template <typename Real>
typename BSplineCurve<Real>::Vector BSplineCurve<Real>::GetFirstDerivative(Real t) const
{
    Vector result;
    Compute(t, nullptr, &result, nullptr, nullptr);
    return result;
}

template <typename Real>
typename BSplineCurve<Real>::Vector BSplineCurve<Real>::GetSecondDerivative(Real t) const
{
    Vector result;
    Compute(t, nullptr, nullptr, &result, nullptr);
    return result;
}

template <typename Real>
typename BSplineCurve<Real>::Vector BSplineCurve<Real>::GetThirdDerivative(Real t) const
{
    Vector result;
    Compute(t, nullptr, nullptr, nullptr, &result);
    return result;
}

template <typename Real>
Real BSplineCurve<Real>::GetVariation(Real, Real, const Vector*, const Vector*) const
{
    return Real(0);
}

template <typename Real>
int BSplineCurve<Real>::GetStreamSize() const
{
    const int n = numCtrlPoints;
    const int d = GetDegree();
    // Must match Save: two 4-byte integers and three flags make 11 bytes, followed by 3n
    // coordinates and n - d + 1 knots. The constants hold those 11 bytes and one Real. For float,
    // 6 points and degree 3 this is 21 * 4 + 15 = 99 bytes.
    return sizeof(Real) == 4 ? (4 * n - d) * 4 + 15 : (4 * n - d) * 8 + 19;
}

template <typename Real>
bool BSplineCurve<Real>::Save(Stream& stream) const
{
    const int n = numCtrlPoints;
    const int d = GetDegree();
    // In these lines the write stands before the && so that it still runs after an earlier one has
    // failed; written remembers the failure.
    bool written = stream.WriteValue4(static_cast<std::int32_t>(n));
    written = stream.WriteValue4(static_cast<std::int32_t>(d)) && written;
    written = stream.WriteBool(loop) && written;
    written = stream.WriteBool(basis.IsOpen()) && written;
    written = stream.WriteBool(basis.IsUniform()) && written;
    // Only the original points are stored; Load makes the copies again from the flags.
    for (int i = 0; i < n; ++i)
    {
        written = WriteReal(stream, ctrlPoints[i].x) && written;
        written = WriteReal(stream, ctrlPoints[i].y) && written;
        written = WriteReal(stream, ctrlPoints[i].z) && written;
    }
    // The number of knots depends on n and d alone, so the record size is the same for each kind
    // of curve. GetKnot fills the places without an interior knot with its maximum value: all of
    // them for a uniform basis, the last two for an unlooped non-uniform one.
    for (int i = 0; i <= n - d; ++i)
        written = WriteReal(stream, basis.GetKnot(i)) && written;
    return written;
}

template <typename Real>
bool BSplineCurve<Real>::Load(Stream& stream)
{
    std::int32_t n = 0;
    std::int32_t d = 0;
    bool isLoop = false;
    bool isOpen = false;
    bool isUniform = false;
    if (!stream.ReadValue4(n) || !stream.ReadValue4(d) || !stream.ReadBool(isLoop) ||
        !stream.ReadBool(isOpen) || !stream.ReadBool(isUniform))
    {
        return false;
    }
    // Checked before anything is allocated: the counts come from a file.
    if (n < 2 || d < 1 || d > n - 1)
    {
        Log::Error("BSplineCurve::Load: %d control points with degree %d", n, d);
        RefuseRecord(stream);
        return false;
    }
    // Computed in 64 bits, as 3 * n could overflow an int. Six points with degree 3 need 18 + 4 =
    // 22 values.
    const std::int64_t values = 3 * static_cast<std::int64_t>(n) + (n - d + 1);
    if (values * static_cast<std::int64_t>(sizeof(Real)) > stream.GetBytesLeft())
    {
        Log::Error("BSplineCurve::Load: record of %d control points is cut short", n);
        RefuseRecord(stream);
        return false;
    }

    std::vector<Real> coordinates(3 * static_cast<std::size_t>(n));
    std::vector<Real> knots(static_cast<std::size_t>(n - d + 1));
    if (!ReadReals(stream, 3 * n, coordinates.data()) || !ReadReals(stream, n - d + 1, knots.data()))
        return false;

    std::vector<Vector> points(static_cast<std::size_t>(n));
    for (int i = 0; i < n; ++i)
        points[i] = Vector(coordinates[3 * i], coordinates[3 * i + 1], coordinates[3 * i + 2]);

    // The curve is changed only from here on, so a load that failed above leaves it as it was.
    loop = isLoop;
    if (isUniform)
    {
        // The stored knots are not used here; they were read only to move the stream past them.
        SetPoints(n, points.data(), isLoop ? (isOpen ? 1 : d) : 0);
        basis.CreateUniform(n + replicate, d, isOpen);
    }
    else
    {
        // A non-uniform basis is always open, so a loop needs just one copy. The basis then reads
        // n - d knots, or n - d - 1 without a loop, both within the n - d + 1 that were loaded.
        SetPoints(n, points.data(), isLoop ? 1 : 0);
        basis.CreateNonUniform(n + replicate, d, knots.data());
    }
    return true;
}

template class BSplineCurve<float>;
template class BSplineCurve<double>;

} // namespace Fm3
