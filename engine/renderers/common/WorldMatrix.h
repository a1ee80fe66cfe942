#pragma once

namespace Fm3
{

class Transformation;

// The world matrix of a placement as both back ends keep it: 16 floats,
// element (row r, column c) of the engine's matrix at index 4 c + r (OpenGL's
// column-major order, which is also Direct3D's row-vector order). With a
// rotation-scale placement the upper 3 x 3 block is the rotation with column
// j scaled by scale component j, else the general matrix; the translation
// follows with 1.
void BuildWorldMatrix(const Transformation& world, float* kept);

// Whether normals drawn under the placement need normalising: a general
// matrix, a scale that is not uniform, or a uniform scale other than 1.
bool WorldScalesNormals(const Transformation& world);

// The world-matrix constant of a program, shared by both back ends: the kept
// world matrix in the engine's row-major layout, then the option
// (ApplyMatrixOption).
void GetWorldMatrixConstant(const float* kept, int option, float* result);

} // namespace Fm3
