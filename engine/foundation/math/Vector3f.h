#pragma once

#include <cfloat>
#include <cmath>

namespace Fm3
{

// Three floats, packed in 12 bytes (the typed arrays and the object stream
// rely on the packing).
class Vector3f
{
public:
    constexpr Vector3f() : x(0.0f), y(0.0f), z(0.0f) {}
    constexpr Vector3f(float x0, float y0, float z0) : x(x0), y(y0), z(z0) {}
    constexpr Vector3f(const Vector3f&) = default;
    constexpr Vector3f& operator=(const Vector3f&) = default;

    float Length() const { return std::sqrt(x * x + y * y + z * z); }
    float SquaredLength() const { return x * x + y * y + z * z; }
    float Dot(const Vector3f& v) const { return x * v.x + y * v.y + z * v.z; }
    // Right-handed: this x v.
    Vector3f Cross(const Vector3f& v) const
    {
        return Vector3f(y * v.z - z * v.y, z * v.x - x * v.z, x * v.y - y * v.x);
    }
    // Normalises in place and returns the former length; a length not
    // greater than 1e-6 leaves the zero vector and returns 0.
    float Normalize()
    {
        const float length = Length();
        if (length > 1e-6f)
        {
            const float inverse = 1.0f / length;
            x *= inverse;
            y *= inverse;
            z *= inverse;
            return length;
        }
        x = 0.0f;
        y = 0.0f;
        z = 0.0f;
        return 0.0f;
    }

    Vector3f operator+(const Vector3f& v) const { return Vector3f(x + v.x, y + v.y, z + v.z); }
    Vector3f& operator+=(const Vector3f& v)
    {
        x += v.x;
        y += v.y;
        z += v.z;
        return *this;
    }
    Vector3f operator-(const Vector3f& v) const { return Vector3f(x - v.x, y - v.y, z - v.z); }
    // A divisor of 0 gives FLT_MAX in every component.
    Vector3f operator/(float divisor) const
    {
        if (divisor == 0.0f)
            return Vector3f(FLT_MAX, FLT_MAX, FLT_MAX);
        const float inverse = 1.0f / divisor;
        return Vector3f(x * inverse, y * inverse, z * inverse);
    }

    // Component-wise floating-point comparison (so +0 and -0 are equal here).
    bool operator!=(const Vector3f& v) const { return x != v.x || y != v.y || z != v.z; }
    // Equality of bit patterns, as Compare.
    bool operator==(const Vector3f& v) const { return Compare(v) == 0; }
    // The 12 bytes as unsigned bytes in memory order: 0, or -1/1 by the first
    // differing byte.
    int Compare(const Vector3f& v) const;

    // Completes w to a right-handed orthonormal frame (u, v, w); w is
    // normalised first unless wIsUnitLength.
    static void GenerateOrthonormalBasis(Vector3f& u, Vector3f& v, Vector3f& w, bool wIsUnitLength);

    static const Vector3f ZERO;
    static const Vector3f UNIT_X;
    static const Vector3f UNIT_Y; // the world's up direction
    static const Vector3f UNIT_Z;

    float x, y, z;
};

inline constexpr Vector3f Vector3f::ZERO(0.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::UNIT_X(1.0f, 0.0f, 0.0f);
inline constexpr Vector3f Vector3f::UNIT_Y(0.0f, 1.0f, 0.0f);
inline constexpr Vector3f Vector3f::UNIT_Z(0.0f, 0.0f, 1.0f);

static_assert(sizeof(Vector3f) == 12, "Vector3f must stay packed");

inline Vector3f operator*(float s, const Vector3f& v)
{
    return Vector3f(s * v.x, s * v.y, s * v.z);
}

// t*a + 0.5*(1 - t)*b, component by component (the half weighs b only).
Vector3f BlendPoints(const Vector3f& a, const Vector3f& b, float t);

} // namespace Fm3
