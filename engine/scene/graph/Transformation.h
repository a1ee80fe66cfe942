#pragma once

#include "engine/foundation/math/Matrix3f.h"
#include "engine/foundation/math/Matrix4f.h"
#include "engine/foundation/math/Vector3f.h"

#include <cmath>

namespace Fm3
{

class Stream;

// The placement of a scene object: a 3x3 matrix, a translation and a scale.
// A point p maps to rotate*(scale (.) p) + translate while isRotationScale,
// to rotate*p + translate otherwise, and to itself while isIdentity (which
// overrides whatever the fields hold).
class Transformation
{
public:
    // The bytes of the stream form.
    static constexpr int STREAM_SIZE = 63;

    // The identity: all three flags true.
    Transformation();

    void MakeIdentity()
    {
        rotate = Matrix3f::IDENTITY;
        translate = Vector3f::ZERO;
        scale = Vector3f(1.0f, 1.0f, 1.0f);
        isIdentity = true;
        isRotationScale = true;
        isUniformScale = true;
    }
    // A rotation: isRotationScale becomes true.
    void SetRotate(const Matrix3f& m)
    {
        rotate = m;
        isIdentity = false;
        isRotationScale = true;
    }
    // A general linear map: the scale no longer applies.
    void SetMatrix(const Matrix3f& m)
    {
        rotate = m;
        isIdentity = false;
        isRotationScale = false;
        isUniformScale = false;
    }
    void SetTranslate(const Vector3f& t)
    {
        translate = t;
        isIdentity = false;
    }
    void SetScale(const Vector3f& s)
    {
        scale = s;
        isIdentity = false;
        isUniformScale = false;
    }
    void SetUniformScale(float s)
    {
        scale = Vector3f(s, s, s);
        isIdentity = false;
        isUniformScale = true;
    }

    const Matrix3f& GetRotate() const { return rotate; }
    const Vector3f& GetTranslate() const { return translate; }
    const Vector3f& GetScale() const { return scale; }
    bool IsIdentity() const { return isIdentity; }
    bool IsRotationScale() const { return isRotationScale; }
    bool IsUniformScale() const { return isUniformScale; }

    // An upper bound of the factor by which a length is stretched.
    // Inline with ApplyForward: the world update takes every bound through
    // both.
    float GetNorm() const;

    Vector3f ApplyForward(const Vector3f& p) const;
    void ApplyForwardToPoints(int count, const Vector3f* in, Vector3f* out) const;
    Vector3f ApplyInverse(const Vector3f& p) const;
    // The inverse of the linear part alone, for directions.
    Vector3f ApplyInverseVector(const Vector3f& v) const;
    void ApplyInverseToPoints(int count, const Vector3f* in, Vector3f* out) const;

    // Becomes x -> a(b(x)): b first, then a.
    void Product(const Transformation& a, const Transformation& b);

    // The 4x4 row-major form, translation in column 3.
    void GetHomogeneous(Matrix4f& out) const;

    // The 63-byte stream form: nine matrix entries row by row, translation,
    // scale (4-byte floats), then the three flags as bytes.
    bool Save(Stream& stream) const;
    bool Load(Stream& stream);

private:
    Matrix3f rotate;
    Vector3f translate;
    Vector3f scale;
    bool isIdentity;
    bool isRotationScale;
    bool isUniformScale;
};

inline float Transformation::GetNorm() const
{
    if (isIdentity)
        return 1.0f;
    if (isRotationScale)
    {
        float largest = std::fabs(scale.x);
        if (std::fabs(scale.y) > largest)
            largest = std::fabs(scale.y);
        if (std::fabs(scale.z) > largest)
            largest = std::fabs(scale.z);
        return largest;
    }
    const float* m = rotate.entry;
    float largest = 0.0f;
    for (int c = 0; c < 3; ++c)
    {
        const float sum = std::fabs(m[c]) + std::fabs(m[3 + c]) + std::fabs(m[6 + c]);
        if (c == 0 || sum > largest)
            largest = sum;
    }
    return largest;
}

inline Vector3f Transformation::ApplyForward(const Vector3f& p) const
{
    if (isIdentity)
        return p;
    if (isRotationScale)
        return rotate * Vector3f(scale.x * p.x, scale.y * p.y, scale.z * p.z) + translate;
    return rotate * p + translate;
}

} // namespace Fm3
