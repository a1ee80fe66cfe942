#pragma once

namespace Fm3
{

// Sixteen doubles in row-major order; the zero matrix by default.
class Matrix4d
{
public:
    constexpr Matrix4d() : entry{} {}

    double& operator()(int row, int column) { return entry[4 * row + column]; }
    double operator()(int row, int column) const { return entry[4 * row + column]; }

    double entry[16];
};

static_assert(sizeof(Matrix4d) == 128, "Matrix4d must stay packed");

} // namespace Fm3
