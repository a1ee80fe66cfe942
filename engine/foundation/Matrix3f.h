#pragma once

#include "engine/foundation/Vector3f.h"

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
    Matrix3f(const Vector3f& axis, float angle);

    float& operator()(int row, int column) { return entry[3 * row + column]; }
    float operator()(int row, int column) const { return entry[3 * row + column]; }
    const float* GetEntries() const { return entry; }
    Vector3f GetColumn(int column) const;
    void SetColumn(int column, const Vector3f& v);

    Matrix3f operator*(const Matrix3f& m) const;
    Vector3f operator*(const Vector3f& v) const;
    Matrix3f operator*(float s) const;
    // A divisor of 0 sets all nine entries to FLT_MAX.
    Matrix3f& operator/=(float divisor);

    Matrix3f Transpose() const;
    // Adjugate over determinant; the zero matrix when |det| <= 1e-6.
    Matrix3f Inverse() const;
    // Right-handed rotation about the axis (taken as given, not normalised).
    Matrix3f& FromAxisAngle(const Vector3f& axis, float angle);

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

// The rotation whose columns are right = up x d, up' = d x right and d, each
// normalised (up is unit Y); a direction along up gives zero first columns.
Matrix3f OrientationFromDirection(const Vector3f& direction);

} // namespace Fm3
