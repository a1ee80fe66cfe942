#pragma once

namespace Fm3
{

// Sixteen floats in row-major order, the homogeneous form of a
// transformation: rows 0-2 hold the 3x3 part and the translation in
// column 3, row 3 is (0, 0, 0, 1).
class Matrix4f
{
public:
    // The zero matrix.
    constexpr Matrix4f() : entry{} {}

    float& operator()(int row, int column) { return entry[4 * row + column]; }
    float operator()(int row, int column) const { return entry[4 * row + column]; }

    float entry[16];
};

static_assert(sizeof(Matrix4f) == 64, "Matrix4f must stay packed");

} // namespace Fm3
