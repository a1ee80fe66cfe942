#pragma once

#include "engine/effects/shadow/ScratchArray.h"

#include <cmath>

namespace Fm3
{

// A point (or direction) of the shadow-map computations, in doubles.
struct BodyPoint
{
    double x, y, z;

    BodyPoint operator+(const BodyPoint& v) const { return {x + v.x, y + v.y, z + v.z}; }
    BodyPoint operator-(const BodyPoint& v) const { return {x - v.x, y - v.y, z - v.z}; }
    BodyPoint operator-() const { return {-x, -y, -z}; }
    BodyPoint operator*(double s) const { return {x * s, y * s, z * s}; }
    double Dot(const BodyPoint& v) const { return x * v.x + y * v.y + z * v.z; }
    // Right-handed: this x v.
    BodyPoint Cross(const BodyPoint& v) const
    {
        return {y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x};
    }
    double Length() const { return std::sqrt(x * x + y * y + z * z); }
    // The unit vector along this one; the zero vector for a length not
    // above 1e-8.
    BodyPoint Normalized() const
    {
        const double length = Length();
        return length > 1e-8 ? *this * (1.0 / length) : BodyPoint{0.0, 0.0, 0.0};
    }
};

// The corners of one face of a convex body, in order around the face.
using BodyPolygon = ScratchArray<BodyPoint>;
// A closed convex volume given by its faces.
using ConvexBody = ScratchArray<BodyPolygon>;
// Points without order.
using PointList = ScratchArray<BodyPoint>;

} // namespace Fm3
