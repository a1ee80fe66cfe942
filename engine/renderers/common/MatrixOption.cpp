/*
 * Transposes, multiplies and inverts 4 x 4 matrices held as 16 floats, and picks a transposition,
 * an inversion or both by option number. The D3DX calls work on local D3DXMATRIX copies, so
 * callers pass plain float arrays.
 */
#include "engine/renderers/common/MatrixOption.h"

#include "compat/d3d9/D3dx9Math.h"

#include <cmath>
#include <cstring>

namespace Fm3
{

namespace
{

// The inverse (D3DX's, by cofactors); the zero matrix for a (nearly)
// singular one.
void Invert(float* m)
{
    D3DXMATRIX matrix;
    std::memcpy(&matrix.m[0][0], m, 16 * sizeof(float));
    D3DXMATRIX inverse;
    float determinant = 0.0f;
    // The determinant shrinks with the cube of a uniform scale: at 0.005 it is 1.25e-7, so such a
    // placement already yields the zero matrix.
    if (!D3DXMatrixInverse(&inverse, &determinant, &matrix) || std::fabs(determinant) <= 1e-6f)
    {
        for (int i = 0; i < 16; ++i)
            m[i] = 0.0f;
        return;
    }
    std::memcpy(m, &inverse.m[0][0], 16 * sizeof(float));
}

void TransposeInPlace(float* m)
{
    // Needed because TransposeMatrix cannot write over its input: out[4] = in[1] would destroy
    // in[4] before it is read for out[1].
    float copy[16];
    TransposeMatrix(m, copy);
    for (int i = 0; i < 16; ++i)
        m[i] = copy[i];
}

} // namespace

void TransposeMatrix(const float* in, float* out)
{
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            out[4 * c + r] = in[4 * r + c];
}

void MultiplyMatrix(const float* a, const float* b, float* out)
{
    D3DXMATRIX left;
    D3DXMATRIX right;
    std::memcpy(&left.m[0][0], a, 16 * sizeof(float));
    std::memcpy(&right.m[0][0], b, 16 * sizeof(float));
    D3DXMATRIX product;
    D3DXMatrixMultiply(&product, &left, &right);
    std::memcpy(out, &product.m[0][0], 16 * sizeof(float));
}

void ApplyMatrixOption(int option, float* matrix)
{
    switch (option)
    {
        case 1:
            TransposeInPlace(matrix);
            break;
        case 2:
            Invert(matrix);
            break;
        case 3:
            Invert(matrix);
            TransposeInPlace(matrix);
            break;
        default:
            break;
    }
}

} // namespace Fm3
