/*
 * Fills matrices that view, project, invert, multiply, mirror and flatten, and makes a plane from
 * a point and a normal. The private helpers return their results by value and serve the view and
 * plane functions; a plane is brought to a unit normal before a mirror or shadow matrix is made
 * from it. Each matrix function writes through out and returns that same pointer, so calls can be
 * nested, but the inverse may return null instead. Nothing is remembered between calls.
 */
#include "compat/d3d9/D3dx9Math.h"

#include <cmath>

namespace Fm3
{

namespace
{

D3DXVECTOR3 Subtract(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

D3DXVECTOR3 Cross(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float Dot(const D3DXVECTOR3& a, const D3DXVECTOR3& b)
{
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

D3DXVECTOR3 Normalize(const D3DXVECTOR3& v)
{
    const float length = std::sqrt(Dot(v, v));
    // A zero vector has no direction and comes back unchanged, which avoids a division by zero.
    if (length == 0.0f)
        return v;
    return {v.x / length, v.y / length, v.z / length};
}

// Scales all four coefficients by the length of (a, b, c) alone. Dividing d as well keeps the same
// points on the plane: (0, 2, 0, -4) becomes (0, 1, 0, -2), still y = 2.
D3DXPLANE NormalizePlane(const D3DXPLANE& p)
{
    const float length = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    if (length == 0.0f)
        return p;
    return {p.a / length, p.b / length, p.c / length, p.d / length};
}

} // namespace

D3DXMATRIX* D3DXMatrixIdentity(D3DXMATRIX* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = r == c ? 1.0f : 0.0f;
    return out;
}

D3DXMATRIX* D3DXMatrixLookAtRH(D3DXMATRIX* out, const D3DXVECTOR3* eye, const D3DXVECTOR3* at,
                               const D3DXVECTOR3* up)
{
    // The z axis points from the target back to the eye, which puts the target on the negative z
    // side. The up vector must not be parallel to it, or the cross product is zero and the matrix
    // becomes singular.
    const D3DXVECTOR3 z = Normalize(Subtract(*eye, *at));
    const D3DXVECTOR3 x = Normalize(Cross(*up, z));
    // Already of unit length, because z and x are perpendicular unit vectors.
    const D3DXVECTOR3 y = Cross(z, x);
    // The axes stand in the columns, so a row vector times this matrix yields its dot product with
    // each axis. The last row moves the eye to the origin.
    const float rows[4][4] = {{x.x, y.x, z.x, 0.0f},
                              {x.y, y.y, z.y, 0.0f},
                              {x.z, y.z, z.z, 0.0f},
                              {-Dot(x, *eye), -Dot(y, *eye), -Dot(z, *eye), 1.0f}};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = rows[r][c];
    return out;
}

D3DXMATRIX* D3DXMatrixPerspectiveOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                             float zf)
{
    // The extents and the two depths must differ, or the divisions below have a zero divisor.
    D3DXMATRIX m{};
    m.m[0][0] = 2.0f * zn / (r - l);
    m.m[1][1] = 2.0f * zn / (t - b);
    m.m[2][0] = (l + r) / (r - l);
    m.m[2][1] = (t + b) / (t - b);
    m.m[2][2] = zf / (zn - zf);
    // Makes the resulting w equal to -z, the distance in front of the viewer, by which x, y and z
    // are later divided. With zn = 1 and zf = 101, m[2][2] and m[3][2] are both -1.01: z = -1
    // gives 0 with w = 1, and z = -101 gives 101 with w = 101, thus depth 1.
    m.m[2][3] = -1.0f;
    m.m[3][2] = zn * zf / (zn - zf);
    *out = m;
    return out;
}

D3DXMATRIX* D3DXMatrixOrthoOffCenterRH(D3DXMATRIX* out, float l, float r, float b, float t, float zn,
                                       float zf)
{
    D3DXMATRIX m{};
    m.m[0][0] = 2.0f / (r - l);
    m.m[1][1] = 2.0f / (t - b);
    m.m[2][2] = 1.0f / (zn - zf);
    // Shifts the centre of the volume to 0. With l = 0 and r = 800 the scale is 0.0025 and the
    // shift -1, so x = 0 lands on -1 and x = 800 on 1.
    m.m[3][0] = (l + r) / (l - r);
    m.m[3][1] = (t + b) / (b - t);
    m.m[3][2] = zn / (zn - zf);
    m.m[3][3] = 1.0f;
    *out = m;
    return out;
}

// Inverts by cofactors: inv collects the transposed cofactor matrix, which is then divided by the
// determinant. Since inv is complete before out is written, out may be the source matrix itself.
D3DXMATRIX* D3DXMatrixInverse(D3DXMATRIX* out, float* determinant, const D3DXMATRIX* matrix)
{
    const float* m = &matrix->m[0][0];
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
             m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
             m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
             m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
              m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
             m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
             m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
             m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
              m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] +
             m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
             m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
              m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
              m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] -
             m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] +
             m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] -
              m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] +
              m[8] * m[1] * m[6] - m[8] * m[2] * m[5];

    // Expands along the first row of the source; its cofactors are in the first column of inv,
    // hence the indices 0, 4, 8 and 12.
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (determinant)
        *determinant = det;
    // Only an exact zero counts as singular; a tiny determinant still yields an inverse with very
    // large elements. The determinant has been handed out by now in either case.
    if (det == 0.0f)
        return nullptr;
    const float scale = 1.0f / det;
    float* o = &out->m[0][0];
    for (int i = 0; i < 16; ++i)
        o[i] = inv[i] * scale;
    return out;
}

D3DXMATRIX* D3DXMatrixMultiply(D3DXMATRIX* out, const D3DXMATRIX* a, const D3DXMATRIX* b)
{
    // Collects the result apart from out, as writing an element early would spoil later sums when
    // out is a or b.
    D3DXMATRIX product{};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            float sum = 0.0f;
            for (int k = 0; k < 4; ++k)
                sum += a->m[r][k] * b->m[k][c];
            product.m[r][c] = sum;
        }
    *out = product;
    return out;
}

D3DXMATRIX* D3DXMatrixReflect(D3DXMATRIX* out, const D3DXPLANE* plane)
{
    const D3DXPLANE p = NormalizePlane(*plane);
    const float n[4] = {p.a, p.b, p.c, p.d};
    // Subtracts twice the signed distance from the plane along its normal, which is right only for
    // a unit normal. Row 3 uses p.d and becomes the translation: for the plane y = 2, m[1][1] is
    // -1 and m[3][1] is 4, so y = 3 turns into 1.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 3; ++c)
            out->m[r][c] = (r == c ? 1.0f : 0.0f) - 2.0f * n[c] * n[r];
    for (int r = 0; r < 3; ++r)
        out->m[r][3] = 0.0f;
    out->m[3][3] = 1.0f;
    return out;
}

D3DXMATRIX* D3DXMatrixShadow(D3DXMATRIX* out, const D3DXVECTOR4* light, const D3DXPLANE* plane)
{
    const D3DXPLANE p = NormalizePlane(*plane);
    const float n[4] = {p.a, p.b, p.c, p.d};
    const float l[4] = {light->x, light->y, light->z, light->w};
    // For the plane y = 0 and a light at the point (0, 10, 0), d is 10. The point (2, 5, 0)
    // becomes (20, 0, 0, 5), which after division by w is (4, 0, 0).
    const float d = n[0] * l[0] + n[1] * l[1] + n[2] * l[2] + n[3] * l[3];
    // A point v becomes d v - (v . n) l, which lies on the plane.
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out->m[r][c] = (r == c ? d : 0.0f) - n[r] * l[c];
    return out;
}

D3DXPLANE* D3DXPlaneFromPointNormal(D3DXPLANE* out, const D3DXVECTOR3* point, const D3DXVECTOR3* normal)
{
    out->a = normal->x;
    out->b = normal->y;
    out->c = normal->z;
    // Chosen so that the point itself satisfies the plane equation: point (0, 2, 0) with normal
    // (0, 1, 0) gives d = -2. The normal is taken at its given length.
    out->d = -Dot(*point, *normal);
    return out;
}

} // namespace Fm3
