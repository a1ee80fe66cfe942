#pragma once

namespace Fm3
{

// Two doubles, packed in 16 bytes.
class Vector2d
{
public:
    constexpr Vector2d() : x(0.0), y(0.0) {}
    constexpr Vector2d(double x0, double y0) : x(x0), y(y0) {}

    double x, y;
};

static_assert(sizeof(Vector2d) == 16, "Vector2d must stay packed");

} // namespace Fm3
