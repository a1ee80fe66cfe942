/*
 * Applies, inverts, composes and streams an affine transformation held as a matrix, a translation,
 * a scale and three flags. The flags choose the cheapest arithmetic that fits: an identity copies
 * its input, a rotation with scale is inverted through its transpose, and a general matrix, which
 * rotate then holds whole with the scale left unused, needs a full inverse. Results are right only
 * while the flags match the values.
 */
#include "engine/scene/Transformation.h"

#include "engine/foundation/Stream.h"

namespace Fm3
{

namespace
{

// m * diag(s): column c of m times s[c].
Matrix3f TimesDiagonal(const Matrix3f& m, const Vector3f& s)
{
    return Matrix3f(m.entry[0] * s.x, m.entry[1] * s.y, m.entry[2] * s.z, m.entry[3] * s.x, m.entry[4] * s.y,
                    m.entry[5] * s.z, m.entry[6] * s.x, m.entry[7] * s.y, m.entry[8] * s.z);
}

// The general linear part of a transformation that is not the identity.
Matrix3f LinearPart(const Matrix3f& rotate, const Vector3f& scale, bool isRotationScale)
{
    return isRotationScale ? TimesDiagonal(rotate, scale) : rotate;
}

} // namespace

Transformation::Transformation()
    : rotate(Matrix3f::IDENTITY), translate(Vector3f::ZERO), scale(1.0f, 1.0f, 1.0f), isIdentity(true),
      isRotationScale(true), isUniformScale(true)
{
}

// Both arrays hold count points and may be the same array, because each point is read into locals
// before it is written.
void Transformation::ApplyForwardToPoints(int count, const Vector3f* in, Vector3f* out) const
{
    if (isIdentity)
    {
        for (int i = 0; i < count; ++i)
            out[i] = in[i];
        return;
    }
    // The same arithmetic as ApplyForward, written out over locals so that the
    // loop stays free of calls.
    const float m0 = rotate.entry[0], m1 = rotate.entry[1], m2 = rotate.entry[2];
    const float m3 = rotate.entry[3], m4 = rotate.entry[4], m5 = rotate.entry[5];
    const float m6 = rotate.entry[6], m7 = rotate.entry[7], m8 = rotate.entry[8];
    const float tx = translate.x, ty = translate.y, tz = translate.z;
    if (isRotationScale)
    {
        const float sx = scale.x, sy = scale.y, sz = scale.z;
        for (int i = 0; i < count; ++i)
        {
            // The scale acts before the rotation, which matches TimesDiagonal scaling the columns
            // of the matrix.
            const float x = sx * in[i].x, y = sy * in[i].y, z = sz * in[i].z;
            out[i].x = (m0 * x + m1 * y + m2 * z) + tx;
            out[i].y = (m3 * x + m4 * y + m5 * z) + ty;
            out[i].z = (m6 * x + m7 * y + m8 * z) + tz;
        }
        return;
    }
    for (int i = 0; i < count; ++i)
    {
        const float x = in[i].x, y = in[i].y, z = in[i].z;
        out[i].x = (m0 * x + m1 * y + m2 * z) + tx;
        out[i].y = (m3 * x + m4 * y + m5 * z) + ty;
        out[i].z = (m6 * x + m7 * y + m8 * z) + tz;
    }
}

// Undoes the linear part only; the translation plays no role for a direction. No scale component
// may be 0.
Vector3f Transformation::ApplyInverseVector(const Vector3f& v) const
{
    if (isIdentity)
        return v;
    if (!isRotationScale)
        return rotate.Inverse() * v;
    // The transpose equals the inverse only for a pure rotation, which is why the general case has
    // already returned.
    const Vector3f d = rotate.Transpose() * v;
    if (isUniformScale)
        return d / scale.x;
    // One division serves all three axes. For the scale (2, 4, 5), r is 1/40 and the x factor is 4
    // * 5 / 40 = 0.5, which is 1/2.
    const float r = 1.0f / (scale.x * scale.y * scale.z);
    return Vector3f(d.x * scale.y * scale.z * r, d.y * scale.x * scale.z * r, d.z * scale.x * scale.y * r);
}

Vector3f Transformation::ApplyInverse(const Vector3f& p) const
{
    if (isIdentity)
        return p;
    // The translation was added last going forward, so it comes off first.
    return ApplyInverseVector(p - translate);
}

// Gives the same results as ApplyInverse up to rounding, but works out the inverse, the transpose
// and the scale factors once before the loops instead of once per point.
void Transformation::ApplyInverseToPoints(int count, const Vector3f* in, Vector3f* out) const
{
    if (isIdentity)
    {
        for (int i = 0; i < count; ++i)
            out[i] = in[i];
        return;
    }
    if (!isRotationScale)
    {
        const Matrix3f inverse = rotate.Inverse();
        for (int i = 0; i < count; ++i)
            out[i] = inverse * (in[i] - translate);
        return;
    }
    const Matrix3f transpose = rotate.Transpose();
    if (isUniformScale)
    {
        const float inverse = 1.0f / scale.x;
        for (int i = 0; i < count; ++i)
        {
            const Vector3f d = transpose * (in[i] - translate);
            out[i] = Vector3f(d.x * inverse, d.y * inverse, d.z * inverse);
        }
        return;
    }
    const float r = 1.0f / (scale.x * scale.y * scale.z);
    const float fx = scale.y * scale.z * r;
    const float fy = scale.x * scale.z * r;
    const float fz = scale.x * scale.y * r;
    for (int i = 0; i < count; ++i)
    {
        const Vector3f d = transpose * (in[i] - translate);
        out[i] = Vector3f(d.x * fx, d.y * fy, d.z * fz);
    }
}

// Makes this the transformation that applies b first and then a. Either argument may be this
// object.
void Transformation::Product(const Transformation& a, const Transformation& b)
{
    if (a.isIdentity)
    {
        *this = b;
        return;
    }
    if (b.isIdentity)
    {
        *this = a;
        return;
    }

    // Only a uniform scale in a can be moved past b's rotation, which keeps the product a rotation
    // with a scale. With a non-uniform a the product is generally no such pair, so it takes the
    // matrix path below.
    if (a.isRotationScale && b.isRotationScale && a.isUniformScale)
    {
        // Computed before anything is stored: this may be a or b.
        const float s = a.scale.x;
        const Matrix3f product = a.rotate * b.rotate;
        // Without rotation, let a scale by 2 and move x by 1, and let b scale by 3 and move x by
        // 4. The product then moves by 2 * 4 + 1 = 9 and scales by 6: x = 1 goes to 7 in b and to
        // 15 in a, which is 6 * 1 + 9.
        const Vector3f moved = s * (a.rotate * b.translate) + a.translate;
        const bool bUniform = b.isUniformScale;
        const Vector3f bScale = b.scale;
        SetRotate(product);
        translate = moved;
        isIdentity = false;
        if (bUniform)
            SetUniformScale(s * bScale.x);
        else
            SetScale(s * bScale);
        return;
    }

    const Matrix3f ma = LinearPart(a.rotate, a.scale, a.isRotationScale);
    const Matrix3f mb = LinearPart(b.rotate, b.scale, b.isRotationScale);
    // Worked out before SetMatrix and the store to translate, since both arguments' values are
    // needed and either may be this object.
    const Vector3f moved = ma * b.translate + a.translate;
    SetMatrix(ma * mb);
    translate = moved;
}

// Fills a matrix for column vectors: the linear part at the upper left, the translation in the
// last column and 0, 0, 0, 1 as the bottom row.
void Transformation::GetHomogeneous(Matrix4f& out) const
{
    Matrix3f m = rotate;
    Vector3f t = translate;
    if (isIdentity)
    {
        m = Matrix3f::IDENTITY;
        t = Vector3f::ZERO;
    }
    else if (isRotationScale && scale.Compare(Vector3f(1.0f, 1.0f, 1.0f)) != 0)
    {
        m = TimesDiagonal(rotate, scale);
    }
    const float translation[3] = {t.x, t.y, t.z};
    for (int r = 0; r < 3; ++r)
    {
        for (int c = 0; c < 3; ++c)
            out(r, c) = m(r, c);
        out(r, 3) = translation[r];
    }
    out(3, 0) = 0.0f;
    out(3, 1) = 0.0f;
    out(3, 2) = 0.0f;
    out(3, 3) = 1.0f;
}

bool Transformation::Save(Stream& stream) const
{
    bool written = stream.WriteValues4(9, rotate.entry);
    // The call stands before the && so that it runs even after an earlier failure; the result is
    // true only when each write succeeded.
    written = stream.WriteValue4(translate.x) && written;
    written = stream.WriteValue4(translate.y) && written;
    written = stream.WriteValue4(translate.z) && written;
    written = stream.WriteValue4(scale.x) && written;
    written = stream.WriteValue4(scale.y) && written;
    written = stream.WriteValue4(scale.z) && written;
    written = stream.WriteBool(isIdentity) && written;
    written = stream.WriteBool(isRotationScale) && written;
    written = stream.WriteBool(isUniformScale) && written;
    return written;
}

// Reads in exactly the order Save writes: nine matrix entries, translation, scale, three flags. A
// change to one needs the same change in the other. After a false result the members may be partly
// overwritten.
bool Transformation::Load(Stream& stream)
{
    bool read = stream.ReadValues4(9, rotate.entry);
    read = stream.ReadValue4(translate.x) && read;
    read = stream.ReadValue4(translate.y) && read;
    read = stream.ReadValue4(translate.z) && read;
    read = stream.ReadValue4(scale.x) && read;
    read = stream.ReadValue4(scale.y) && read;
    read = stream.ReadValue4(scale.z) && read;
    read = stream.ReadBool(isIdentity) && read;
    read = stream.ReadBool(isRotationScale) && read;
    read = stream.ReadBool(isUniformScale) && read;
    return read;
}

} // namespace Fm3
