#pragma once

#include "engine/foundation/math/Vector3f.h"

#include <cmath>
#include <cstring>

namespace Fm3
{

// Nine floats in row-major order; the entry of row r and column c is element
// 3r + c. A matrix acts on column vectors from the left (M*v), so the columns
// of a rotation are the images of the unit axes.
class Matrix3f
{
public:
    // The zero matrix.
    constexpr Matrix3f() : entry{0, 0, 0, 0, 0, 0, 0, 0, 0} {}
    // Entries row by row.
    constexpr Matrix3f(float m00, float m01, float m02, float m10, float m11, float m12, float m20, float m21,
                       float m22)
        : entry{m00, m01, m02, m10, m11, m12, m20, m21, m22}
    {
    }
    // Rotation about a unit axis by an angle in radians (FromAxisAngle).
    Matrix3f(const Vector3f& axis, float angle) { FromAxisAngle(axis, angle); }
    // The matrix whose columns are a, b and c.
    static Matrix3f FromColumns(const Vector3f& a, const Vector3f& b, const Vector3f& c)
    {
        return Matrix3f(a.x, b.x, c.x, a.y, b.y, c.y, a.z, b.z, c.z);
    }

    float& operator()(int row, int column) { return entry[3 * row + column]; }
    float operator()(int row, int column) const { return entry[3 * row + column]; }
    const float* GetEntries() const { return entry; }
    Vector3f GetColumn(int column) const { return Vector3f(entry[column], entry[3 + column], entry[6 + column]); }
    void SetColumn(int column, const Vector3f& v)
    {
        entry[column] = v.x;
        entry[3 + column] = v.y;
        entry[6 + column] = v.z;
    }

    [[gnu::always_inline]] Matrix3f operator*(const Matrix3f& m) const
    {
        // A row of the product at a time, a lane per column: row r is
        // a_r0 m_0 + a_r1 m_1 + a_r2 m_2 over the rows m_i of m, so entry
        // (r, c) is the scalar sum (a_r0 m_0c + a_r1 m_1c) + a_r2 m_2c.
        // The nine floats move in pieces of four, four and one, as a copy
        // of the whole matrix moves them: a piece read soon after it was
        // written then comes from that one write.
        using Lanes = float __attribute__((vector_size(16)));
        const float* a = entry;
        Lanes low, high;
        std::memcpy(&low, m.entry, sizeof low);
        std::memcpy(&high, m.entry + 4, sizeof high);
        const Lanes m0 = low;
        const Lanes m1{low[3], high[0], high[1], 0.0f};
        const Lanes m2{high[2], high[3], m.entry[8], 0.0f};
        const Lanes r0 = a[0] * m0 + a[1] * m1 + a[2] * m2;
        const Lanes r1 = a[3] * m0 + a[4] * m1 + a[5] * m2;
        const Lanes r2 = a[6] * m0 + a[7] * m1 + a[8] * m2;
        const Lanes first{r0[0], r0[1], r0[2], r1[0]};
        const Lanes second{r1[1], r1[2], r2[0], r2[1]};
        Matrix3f product;
        std::memcpy(product.entry, &first, sizeof first);
        std::memcpy(product.entry + 4, &second, sizeof second);
        product.entry[8] = r2[2];
        return product;
    }
    Vector3f operator*(const Vector3f& v) const
    {
        return Vector3f(entry[0] * v.x + entry[1] * v.y + entry[2] * v.z,
                        entry[3] * v.x + entry[4] * v.y + entry[5] * v.z,
                        entry[6] * v.x + entry[7] * v.y + entry[8] * v.z);
    }
    Matrix3f operator*(float s) const;
    // A divisor of 0 sets all nine entries to FLT_MAX.
    Matrix3f& operator/=(float divisor);

    Matrix3f Transpose() const
    {
        return Matrix3f(entry[0], entry[3], entry[6], entry[1], entry[4], entry[7], entry[2], entry[5], entry[8]);
    }
    // Adjugate over determinant; the zero matrix when |det| <= 1e-6.
    Matrix3f Inverse() const;
    // Right-handed rotation about the axis (taken as given, not normalised).
    // In line: a body turns by one each step, and the product that follows
    // reads the entries straight from registers.
    Matrix3f& FromAxisAngle(const Vector3f& axis, float angle)
    {
        const float c = std::cos(angle);
        const float s = std::sin(angle);
        const float u = 1.0f - c;
        const float x = axis.x, y = axis.y, z = axis.z;
        entry[0] = c + u * (x * x);
        entry[1] = u * x * y - s * z;
        entry[2] = u * x * z + s * y;
        entry[3] = u * x * y + s * z;
        entry[4] = c + u * (y * y);
        entry[5] = u * y * z - s * x;
        entry[6] = u * x * z - s * y;
        entry[7] = u * y * z + s * x;
        entry[8] = c + u * (z * z);
        return *this;
    }
    // Rz(z) * Ry(y) * Rx(x), angles in radians.
    Matrix3f& FromEulerAnglesZYX(float z, float y, float x);
    // The angles of FromEulerAnglesZYX; false at the poles (|y| = pi/2),
    // where x is set to 0 and z takes the whole turn.
    bool ToEulerAnglesZYX(float& z, float& y, float& x) const;

    // The 36 bytes as unsigned bytes in memory order: 0, or -1/1 by the
    // first differing byte. Matrix equality is Compare == 0.
    int Compare(const Matrix3f& m) const;
    bool operator==(const Matrix3f& m) const { return Compare(m) == 0; }

    static const Matrix3f ZERO;
    static const Matrix3f IDENTITY;

    float entry[9];
};

inline constexpr Matrix3f Matrix3f::ZERO(0, 0, 0, 0, 0, 0, 0, 0, 0);
inline constexpr Matrix3f Matrix3f::IDENTITY(1, 0, 0, 0, 1, 0, 0, 0, 1);

static_assert(sizeof(Matrix3f) == 36, "Matrix3f must stay packed");

// out[i] = m * in[i] + offset for the count points (in and out may be the
// same), each component summed as the scalar expression does it:
// ((m_r0 x + m_r1 y) + m_r2 z) + offset_r.
void TransformPoints(const Matrix3f& m, const Vector3f& offset, const Vector3f* in, int count, Vector3f* out);

// The rotation whose columns are right = up x d, up' = d x right and d, each
// normalised (up is unit Y); a direction along up gives zero first columns.
Matrix3f OrientationFromDirection(const Vector3f& direction);

} // namespace Fm3
