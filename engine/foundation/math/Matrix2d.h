#pragma once

namespace Fm3
{

// Four doubles in row-major order; the zero matrix by default.
class Matrix2d
{
public:
    constexpr Matrix2d() : entry{} {}

    double& operator()(int row, int column) { return entry[2 * row + column]; }
    double operator()(int row, int column) const { return entry[2 * row + column]; }

    double entry[4];
};

static_assert(sizeof(Matrix2d) == 32, "Matrix2d must stay packed");

} // namespace Fm3
