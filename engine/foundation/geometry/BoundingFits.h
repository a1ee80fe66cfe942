#pragma once

#include "engine/foundation/geometry/OrientedBox.h"
#include "engine/foundation/geometry/Sphere.h"
#include "engine/foundation/math/Vector3f.h"

#include <cmath>

namespace Fm3
{

// Fits, point tests and merges of the bounding shapes. A flag array holds one
// byte per point; a point takes part when its byte is non-zero. Without one
// every point takes part. A fit that no point takes part in (all flags 0, or
// no points) gives a box with extents -1 or a sphere with radius -1.

// Centre = mean of the points; axes = eigenvectors of their covariance in
// increasing order of eigenvalue; extents = those eigenvalues (variances).
OrientedBox FitGaussianBox(int count, const Vector3f* points, const unsigned char* flags = nullptr);

// The smallest box with the axes of FitGaussianBox that contains the points.
OrientedBox FitOrientedBox(int count, const Vector3f* points, const unsigned char* flags = nullptr);

// True when |(point - centre).axis i| <= extent i on all three axes.
bool PointInBox(const Vector3f& point, const OrientedBox& box);

// A box that contains both, its axes halfway between theirs.
OrientedBox MergeOrientedBoxes(const OrientedBox& box0, const OrientedBox& box1);

// Sphere around the mean of the points, through the farthest one.
Sphere FitSphere(int count, const Vector3f* points, const unsigned char* flags = nullptr);

// True when the distance from the centre is not greater than the radius.
bool PointInSphere(const Vector3f& point, const Sphere& sphere);

// The smallest sphere containing both. Inline: node bounds merge every child
// on each world update.
inline Sphere MergeSpheres(const Sphere& sphere0, const Sphere& sphere1)
{
    const Vector3f d = sphere1.center - sphere0.center;
    const float lengthSquared = d.SquaredLength();
    const float radiusDifference = sphere1.radius - sphere0.radius;
    if (lengthSquared <= radiusDifference * radiusDifference)
        return radiusDifference >= 0.0f ? sphere1 : sphere0;

    const float length = std::sqrt(lengthSquared);
    Sphere merged;
    if (length > 1e-6f)
        merged.center = sphere0.center + ((length + radiusDifference) / (2.0f * length)) * d;
    else
        merged.center = sphere0.center;
    merged.radius = 0.5f * (sphere0.radius + sphere1.radius + length);
    return merged;
}

} // namespace Fm3
