#pragma once

namespace Fm3
{

// Three doubles.
class Vector3d
{
public:
    constexpr Vector3d() : x(0.0), y(0.0), z(0.0) {}
    constexpr Vector3d(double x0, double y0, double z0) : x(x0), y(y0), z(z0) {}

    double Length() const;
    // Normalises in place and returns the former length; a length not
    // greater than 1e-8 leaves the zero vector and returns 0.
    double Normalize();

    double x, y, z;
};

} // namespace Fm3
