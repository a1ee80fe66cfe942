#pragma once

namespace Fm3
{

// Four floats in row-major order; the zero matrix by default.
class Matrix2f
{
public:
    constexpr Matrix2f() : entry{} {}

    float& operator()(int row, int column) { return entry[2 * row + column]; }
    float operator()(int row, int column) const { return entry[2 * row + column]; }

    float entry[4];
};

static_assert(sizeof(Matrix2f) == 16, "Matrix2f must stay packed");

} // namespace Fm3
