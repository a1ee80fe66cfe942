#include "engine/scene/graph/Transformation.h"

#include "engine/foundation/stream/Stream.h"

#include <cstddef>
#include <type_traits>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

} // namespace

Transformation::Transformation()
    : rotate(Matrix3f::IDENTITY), translate(Vector3f::ZERO), scale(1.0f, 1.0f, 1.0f), isIdentity(true),
      isRotationScale(true), isUniformScale(true)
{
}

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

Vector3f Transformation::ApplyInverseVector(const Vector3f& v) const
{
    if (isIdentity)
        return v;
    if (!isRotationScale)
        return rotate.Inverse() * v;
    const Vector3f d = rotate.Transpose() * v;
    if (isUniformScale)
        return d / scale.x;
    const float r = 1.0f / (scale.x * scale.y * scale.z);
    return Vector3f(d.x * scale.y * scale.z * r, d.y * scale.x * scale.z * r, d.z * scale.x * scale.y * r);
}

Vector3f Transformation::ApplyInverse(const Vector3f& p) const
{
    if (isIdentity)
        return p;
    return ApplyInverseVector(p - translate);
}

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

#if defined(__SSE2__)

// The products run four lanes wide. Lane j of row i of a matrix product is
// a[i][0] * b[0][j] + a[i][1] * b[1][j] + a[i][2] * b[2][j], multiplied and
// added in that order, so every lane gives the bits of the plain expression.
// Row k of b carries b.translate[k] in lane 3, which makes lane 3 of row i the
// row's dot product with b.translate. Every load and store stays inside the
// 64 bytes of a transformation: its nine matrix entries, translation and
// scale are fifteen consecutive floats.

namespace
{

// The integer shuffle leaves its source as it was, which saves a copy.
template <int Lane>
__m128 Broadcast(__m128 v)
{
    return _mm_castsi128_ps(_mm_shuffle_epi32(_mm_castps_si128(v), _MM_SHUFFLE(Lane, Lane, Lane, Lane)));
}

// (x0, x1, x2) of row with y[Lane] as the fourth lane.
template <int Lane>
__m128 WithLane3(__m128 row, __m128 y)
{
    const __m128 pair = _mm_shuffle_ps(row, y, _MM_SHUFFLE(Lane, Lane, 2, 2));
    return _mm_shuffle_ps(row, pair, _MM_SHUFFLE(2, 0, 1, 0));
}

__m128 RowTimes(__m128 rowA, __m128 b0, __m128 b1, __m128 b2)
{
    const __m128 sum = _mm_add_ps(_mm_mul_ps(Broadcast<0>(rowA), b0), _mm_mul_ps(Broadcast<1>(rowA), b1));
    return _mm_add_ps(sum, _mm_mul_ps(Broadcast<2>(rowA), b2));
}

// Lane 3 of the three rows.
__m128 Lanes3(__m128 r0, __m128 r1, __m128 r2)
{
    const __m128 high = _mm_unpackhi_ps(r0, r1);
    return _mm_shuffle_ps(high, r2, _MM_SHUFFLE(3, 3, 3, 2));
}

// The diagonal of a scale as (x, y, z, z), read from translate.z on.
__m128 Diagonal(const float* fromTranslateZ)
{
    const __m128 v = _mm_loadu_ps(fromTranslateZ);
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(3, 3, 2, 1));
}

// The three rows of A * B; lane 3 of row i is row i of A times the
// translation b (lanes 0-2 of bMoved).
struct Rows
{
    __m128 r0, r1, r2;
};

Rows Compose(__m128 a0, __m128 a1, __m128 a2, __m128 b0, __m128 b1, __m128 b2, __m128 bMoved)
{
    b0 = WithLane3<0>(b0, bMoved);
    b1 = WithLane3<1>(b1, bMoved);
    b2 = WithLane3<2>(b2, bMoved);
    return {RowTimes(a0, b0, b1, b2), RowTimes(a1, b0, b1, b2), RowTimes(a2, b0, b1, b2)};
}

} // namespace

void Transformation::Product(const Transformation& a, const Transformation& b)
{
    static_assert(std::is_standard_layout_v<Transformation> && offsetof(Transformation, translate) == 36 &&
                      offsetof(Transformation, scale) == 48 && sizeof(Transformation) == 64,
                  "the products read the fifteen floats of a transformation in one run");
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
    // Everything is read before anything is stored: this may be a or b.
    const float* fa = a.rotate.entry;
    const float* fb = b.rotate.entry;
    float* out = rotate.entry;

    if (a.isRotationScale && b.isRotationScale && a.isUniformScale)
    {
        const bool bUniform = b.isUniformScale;
        const float s = a.scale.x;
        const float bx = b.scale.x, by = b.scale.y, bz = b.scale.z;
        const __m128 aMoved = _mm_loadu_ps(fa + 9); // translate, then scale.x
        const Rows r = Compose(_mm_loadu_ps(fa), _mm_loadu_ps(fa + 3), _mm_loadu_ps(fa + 6), _mm_loadu_ps(fb),
                               _mm_loadu_ps(fb + 3), _mm_loadu_ps(fb + 6), _mm_loadu_ps(fb + 9));
        const __m128 moved = _mm_add_ps(_mm_mul_ps(Broadcast<3>(aMoved), Lanes3(r.r0, r.r1, r.r2)), aMoved);
        // Each store's fourth lane is overwritten by the next one.
        _mm_storeu_ps(out, r.r0);
        _mm_storeu_ps(out + 3, r.r1);
        _mm_storeu_ps(out + 6, r.r2);
        _mm_storeu_ps(out + 9, moved);
        if (bUniform)
        {
            const float uniform = s * bx;
            scale = Vector3f(uniform, uniform, uniform);
        }
        else
        {
            scale = Vector3f(s * bx, s * by, s * bz);
        }
        isIdentity = false;
        isRotationScale = true;
        isUniformScale = bUniform;
        return;
    }

    // The general case: ma = a.rotate * diag(a.scale) for a rotation-scale a,
    // mb likewise; the stored scale stays as it was.
    __m128 a0 = _mm_loadu_ps(fa);
    __m128 a1 = _mm_loadu_ps(fa + 3);
    __m128 a2 = _mm_loadu_ps(fa + 6);
    __m128 b0 = _mm_loadu_ps(fb);
    __m128 b1 = _mm_loadu_ps(fb + 3);
    __m128 b2 = _mm_loadu_ps(fb + 6);
    if (a.isRotationScale)
    {
        const __m128 diagonal = Diagonal(fa + 11);
        a0 = _mm_mul_ps(a0, diagonal);
        a1 = _mm_mul_ps(a1, diagonal);
        a2 = _mm_mul_ps(a2, diagonal);
    }
    if (b.isRotationScale)
    {
        const __m128 diagonal = Diagonal(fb + 11);
        b0 = _mm_mul_ps(b0, diagonal);
        b1 = _mm_mul_ps(b1, diagonal);
        b2 = _mm_mul_ps(b2, diagonal);
    }
    const Rows r = Compose(a0, a1, a2, b0, b1, b2, _mm_loadu_ps(fb + 9));
    const __m128 moved = _mm_add_ps(Lanes3(r.r0, r.r1, r.r2), _mm_loadu_ps(fa + 9));
    _mm_storeu_ps(out, r.r0);
    _mm_storeu_ps(out + 3, r.r1);
    _mm_storeu_ps(out + 6, r.r2);
    // Two lanes and one: the scale after the translation keeps its value.
    _mm_storel_pi(reinterpret_cast<__m64*>(out + 9), moved);
    _mm_store_ss(out + 11, _mm_movehl_ps(moved, moved));
    isIdentity = false;
    isRotationScale = false;
    isUniformScale = false;
}

#else

namespace
{

// The general linear part of a transformation that is not the identity.
Matrix3f LinearPart(const Matrix3f& rotate, const Vector3f& scale, bool isRotationScale)
{
    return isRotationScale ? TimesDiagonal(rotate, scale) : rotate;
}

} // namespace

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

    if (a.isRotationScale && b.isRotationScale && a.isUniformScale)
    {
        // Computed before anything is stored: this may be a or b.
        const float s = a.scale.x;
        const Matrix3f product = a.rotate * b.rotate;
        const Vector3f moved = s * (a.rotate * b.translate) + a.translate;
        const bool bUniform = b.isUniformScale;
        const Vector3f bScale = b.scale;
        rotate = product;
        translate = moved;
        if (bUniform)
        {
            const float uniform = s * bScale.x;
            scale = Vector3f(uniform, uniform, uniform);
        }
        else
        {
            scale = s * bScale;
        }
        isIdentity = false;
        isRotationScale = true;
        isUniformScale = bUniform;
        return;
    }

    const Matrix3f ma = LinearPart(a.rotate, a.scale, a.isRotationScale);
    const Matrix3f mb = LinearPart(b.rotate, b.scale, b.isRotationScale);
    const Vector3f moved = ma * b.translate + a.translate;
    rotate = ma * mb;
    translate = moved;
    isIdentity = false;
    isRotationScale = false;
    isUniformScale = false;
}

#endif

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
