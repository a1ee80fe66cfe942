/*
 * Fits boxes and spheres around point sets, tests points against them and merges two boxes. The
 * box fits share one statistical step, which gives the mean and the covariance axes; the tight fit
 * then projects the points on those axes and recentres on the range found. Merging ends in the
 * same recentring, fed with the corners of both boxes. An empty selection comes back with negative
 * sizes, which the point tests then reject for every point.
 */
#include "engine/foundation/geometry/BoundingFits.h"

#include "engine/foundation/math/Quaternionf.h"
#include "engine/foundation/math/SymmetricEigenSolver.h"

#include <cmath>

namespace Fm3
{

namespace
{

bool TakesPart(const unsigned char* flags, int i)
{
    return !flags || flags[i] != 0;
}

// The Gaussian fit; false (and extents -1) when no point takes part.
bool GaussianFit(int count, const Vector3f* points, const unsigned char* flags, OrientedBox& box)
{
    box = OrientedBox();
    int taken = 0;
    Vector3f sum;
    if (points)
    {
        for (int i = 0; i < count; ++i)
        {
            if (!TakesPart(flags, i))
                continue;
            sum += points[i];
            ++taken;
        }
    }
    // Also covers a null points array, so the second pass below can index points without a check
    // of its own.
    if (taken == 0)
    {
        box.extent[0] = box.extent[1] = box.extent[2] = -1.0f;
        return false;
    }

    // Divides by the number of points taken, not by that number less one, so a single point gives
    // variance 0 and not a division by zero.
    const float inverse = 1.0f / static_cast<float>(taken);
    const Vector3f mean = inverse * sum;

    float xx = 0, xy = 0, xz = 0, yy = 0, yz = 0, zz = 0;
    for (int i = 0; i < count; ++i)
    {
        if (!TakesPart(flags, i))
            continue;
        const Vector3f d = points[i] - mean;
        xx += d.x * d.x;
        xy += d.x * d.y;
        xz += d.x * d.z;
        yy += d.y * d.y;
        yz += d.y * d.z;
        zz += d.z * d.z;
    }
    xx *= inverse;
    xy *= inverse;
    xz *= inverse;
    yy *= inverse;
    yz *= inverse;
    zz *= inverse;

    // The solver gets both halves of the symmetric matrix, and its eigenvectors and eigenvalues
    // are read only after Solve3.
    SymmetricEigenSolver solver(3);
    solver.Element(0, 0) = xx;
    solver.Element(0, 1) = xy;
    solver.Element(0, 2) = xz;
    solver.Element(1, 0) = xy;
    solver.Element(1, 1) = yy;
    solver.Element(1, 2) = yz;
    solver.Element(2, 0) = xz;
    solver.Element(2, 1) = yz;
    solver.Element(2, 2) = zz;
    solver.Solve3();

    box.center = mean;
    for (int i = 0; i < 3; ++i)
    {
        box.axis[i] = solver.GetEigenvector(i);
        // An eigenvalue is a variance, not a half-width: points at -2 and 2 along an axis give
        // extent 4, so this box need not fit the points tightly.
        box.extent[i] = solver.GetEigenvalue(i);
    }
    return true;
}

// Moves the centre to the middle of [min, max] on each axis and takes the
// half-widths as extents.
void CenterOnRange(OrientedBox& box, const float minimum[3], const float maximum[3])
{
    // The range is measured from the old centre along axes that must already be set. A range of -1
    // to 3 moves the centre by 1 along that axis and gives extent 2.
    box.center += (0.5f * (minimum[0] + maximum[0])) * box.axis[0] +
                  (0.5f * (minimum[1] + maximum[1])) * box.axis[1] +
                  (0.5f * (minimum[2] + maximum[2])) * box.axis[2];
    for (int i = 0; i < 3; ++i)
        box.extent[i] = 0.5f * (maximum[i] - minimum[i]);
}

} // namespace

OrientedBox FitGaussianBox(int count, const Vector3f* points, const unsigned char* flags)
{
    OrientedBox box;
    GaussianFit(count, points, flags, box);
    return box;
}

OrientedBox FitOrientedBox(int count, const Vector3f* points, const unsigned char* flags)
{
    OrientedBox box;
    // Leaves with the extents at -1. Going on would turn them into 0 through the empty range, and
    // the box would then contain its own centre.
    if (!GaussianFit(count, points, flags, box))
        return box;

    float minimum[3] = {0, 0, 0};
    float maximum[3] = {0, 0, 0};
    bool first = true;
    for (int i = 0; i < count; ++i)
    {
        if (!TakesPart(flags, i))
            continue;
        const Vector3f d = points[i] - box.center;
        for (int j = 0; j < 3; ++j)
        {
            const float projection = d.Dot(box.axis[j]);
            // The first point taken sets both ends of the range on all three axes, which is why
            // the flag is cleared only after the inner loop.
            if (first)
            {
                minimum[j] = projection;
                maximum[j] = projection;
                continue;
            }
            if (projection < minimum[j])
                minimum[j] = projection;
            if (projection > maximum[j])
                maximum[j] = projection;
        }
        first = false;
    }
    CenterOnRange(box, minimum, maximum);
    return box;
}

// Projects the offset from the centre on each axis. Points on a face count as inside, and an
// extent of -1 rejects every point because an absolute value is never below 0.
bool PointInBox(const Vector3f& point, const OrientedBox& box)
{
    const Vector3f d = point - box.center;
    for (int i = 0; i < 3; ++i)
    {
        if (std::fabs(d.Dot(box.axis[i])) > box.extent[i])
            return false;
    }
    return true;
}

OrientedBox MergeOrientedBoxes(const OrientedBox& box0, const OrientedBox& box1)
{
    OrientedBox box;
    box.center = 0.5f * (box0.center + box1.center);

    Quaternionf q0, q1;
    q0.FromAxes(box0.axis);
    q1.FromAxes(box1.axis);
    // q and -q are the same rotation, but their sums with q0 differ. Flipping to a non-negative
    // dot product averages along the shorter way and, for unit quaternions, keeps the squared
    // length of the sum at 2 or more, so the normalisation below does not divide by zero.
    if (q0.Dot(q1) < 0.0f)
        q1 = -q1;
    Quaternionf q = q0 + q1;
    q = q * (1.0f / std::sqrt(q.Dot(q)));
    q.ToAxes(box.axis);

    Vector3f corners[16];
    box0.ComputeVertices(corners);
    box1.ComputeVertices(corners + 8);

    // Starting from 0 is right here because the provisional centre is the midpoint of both box
    // centres and so lies among the corners on every axis. It also allows the else below: no value
    // can be a new maximum and a new minimum at once.
    float minimum[3] = {0, 0, 0};
    float maximum[3] = {0, 0, 0};
    for (const Vector3f& corner : corners)
    {
        const Vector3f d = corner - box.center;
        for (int j = 0; j < 3; ++j)
        {
            const float projection = d.Dot(box.axis[j]);
            if (projection > maximum[j])
                maximum[j] = projection;
            else if (projection < minimum[j])
                minimum[j] = projection;
        }
    }
    CenterOnRange(box, minimum, maximum);
    return box;
}

// Two passes: the mean first, then the largest squared distance from it, with one square root at
// the end. The result holds the points but need not be the smallest such sphere: x = 0, 0 and 3
// give centre 1 and radius 2, where 1.5 would do.
Sphere FitSphere(int count, const Vector3f* points, const unsigned char* flags)
{
    Sphere sphere;
    int taken = 0;
    Vector3f sum;
    if (points)
    {
        for (int i = 0; i < count; ++i)
        {
            if (!TakesPart(flags, i))
                continue;
            sum += points[i];
            ++taken;
        }
    }
    if (taken == 0)
    {
        sphere.radius = -1.0f;
        return sphere;
    }
    sphere.center = sum / static_cast<float>(taken);

    float largest = 0.0f;
    for (int i = 0; i < count; ++i)
    {
        if (!TakesPart(flags, i))
            continue;
        const float squared = (points[i] - sphere.center).SquaredLength();
        if (squared > largest)
            largest = squared;
    }
    sphere.radius = std::sqrt(largest);
    return sphere;
}

bool PointInSphere(const Vector3f& point, const Sphere& sphere)
{
    return (point - sphere.center).Length() <= sphere.radius;
}

} // namespace Fm3
