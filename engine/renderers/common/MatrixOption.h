#pragma once

namespace Fm3
{

// The option of a program's matrix constant, applied in place to a matrix of
// 16 floats in the engine's row-major layout: 0 unchanged, 1 transposed,
// 2 inverted, 3 inverted and then transposed; any other value counts as 0.
// The inverse of a matrix whose determinant is at most 1e-6 in magnitude is
// the zero matrix. Both back ends deliver their matrix constants through it;
// the inverse and the product are the D3DX helpers' (the engine's row-major
// layout is D3DMATRIX's m[row][column]).
void ApplyMatrixOption(int option, float* matrix);

// Swaps rows and columns: the engine's row-major layout to OpenGL's
// column-major one and back.
void TransposeMatrix(const float* in, float* out);

// The row-major product a x b; out must not be a or b.
void MultiplyMatrix(const float* a, const float* b, float* out);

} // namespace Fm3
