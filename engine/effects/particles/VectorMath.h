#pragma once

#include "engine/foundation/math/Vector3d.h"

#include <cmath>

namespace Fm3
{

// The double-precision vector arithmetic of the particle code.
namespace ParticleMath
{

inline Vector3d Add(const Vector3d& a, const Vector3d& b)
{
    return Vector3d(a.x + b.x, a.y + b.y, a.z + b.z);
}

inline Vector3d Subtract(const Vector3d& a, const Vector3d& b)
{
    return Vector3d(a.x - b.x, a.y - b.y, a.z - b.z);
}

inline Vector3d Scale(const Vector3d& v, double s)
{
    return Vector3d(v.x * s, v.y * s, v.z * s);
}

inline double Dot(const Vector3d& a, const Vector3d& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

inline Vector3d Cross(const Vector3d& a, const Vector3d& b)
{
    return Vector3d(a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x);
}

inline bool IsFinite(const Vector3d& v)
{
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// v multiplied by the transpose of the rotation matrix of axis k (taken as
// given) and angle a, i.e. turned about k by -a.
inline Vector3d RotateTransposed(const Vector3d& k, double a, const Vector3d& v)
{
    const double c = std::cos(a);
    const double s = std::sin(a);
    const double u = 1.0 - c;
    const double m00 = c + u * (k.x * k.x), m01 = u * k.x * k.y - s * k.z, m02 = u * k.x * k.z + s * k.y;
    const double m10 = u * k.x * k.y + s * k.z, m11 = c + u * (k.y * k.y), m12 = u * k.y * k.z - s * k.x;
    const double m20 = u * k.x * k.z - s * k.y, m21 = u * k.y * k.z + s * k.x, m22 = c + u * (k.z * k.z);
    return Vector3d(m00 * v.x + m10 * v.y + m20 * v.z, m01 * v.x + m11 * v.y + m21 * v.z,
                    m02 * v.x + m12 * v.y + m22 * v.z);
}

inline double Length(const Vector3d& v)
{
    return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
}

// Sets speed to |d| / dt and direction to d normalised, the zero vector
// when |d| is at most 1e-8: the arithmetic of Vector3d::Normalize, here
// where the compiler can keep it inside the particle loops.
inline void SetVelocityFromDisplacement(const Vector3d& d, double dt, Vector3d& direction, double& speed)
{
    const double length = Length(d);
    speed = length / dt;
    if (length > 1e-8)
    {
        const double inverse = 1.0 / length;
        direction = Vector3d(d.x * inverse, d.y * inverse, d.z * inverse);
    }
    else
    {
        direction = Vector3d();
    }
}

} // namespace ParticleMath

} // namespace Fm3
