#pragma once

namespace Fm3
{

// Nine doubles in row-major order; the zero matrix by default.
class Matrix3d
{
public:
    constexpr Matrix3d() : entry{} {}

    double& operator()(int row, int column) { return entry[3 * row + column]; }
    double operator()(int row, int column) const { return entry[3 * row + column]; }

    double entry[9];
};

static_assert(sizeof(Matrix3d) == 72, "Matrix3d must stay packed");

} // namespace Fm3
