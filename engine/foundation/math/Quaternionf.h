#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Vector3f.h"

namespace Fm3
{

// Four floats stored w, x, y, z; w is the scalar part.
class Quaternionf
{
public:
    // The identity rotation (1, 0, 0, 0).
    constexpr Quaternionf() : w(1.0f), x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Quaternionf(float w0, float x0, float y0, float z0) : w(w0), x(x0), y(y0), z(z0) {}

    // Four-component dot product.
    float Dot(const Quaternionf& q) const { return w * q.w + x * q.x + y * q.y + z * q.z; }
    Quaternionf operator+(const Quaternionf& q) const
    {
        return Quaternionf(w + q.w, x + q.x, y + q.y, z + q.z);
    }
    Quaternionf operator*(float s) const { return Quaternionf(w * s, x * s, y * s, z * s); }
    Quaternionf operator-() const { return Quaternionf(-w, -x, -y, -z); }

    // Scales to unit length and returns the former length; a length not
    // greater than 1e-6 leaves all four components 0 and returns 0.
    float Normalize();

    Quaternionf& FromRotationMatrix(const Matrix3f& rotation);
    // For a unit quaternion.
    void ToRotationMatrix(Matrix3f& rotation) const;
    // The three axes are the columns of the rotation matrix.
    Quaternionf& FromAxes(const Vector3f axes[3]);
    void ToAxes(Vector3f axes[3]) const;
    // Spherical interpolation from p (t = 0) to q (t = 1) along the shorter
    // arc; p itself when the two are closer than 1e-6 radians. The result is
    // not renormalised.
    Quaternionf& Slerp(float t, const Quaternionf& p, const Quaternionf& q);
    // Whether Slerp(t, p, q) gives p itself for every t.
    static bool SlerpHoldsFirst(const Quaternionf& p, const Quaternionf& q);

    float w, x, y, z;
};

static_assert(sizeof(Quaternionf) == 16, "Quaternionf must stay packed");

} // namespace Fm3
