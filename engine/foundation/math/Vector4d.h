#pragma once

namespace Fm3
{

// Four doubles, packed in 32 bytes.
class Vector4d
{
public:
    constexpr Vector4d() : x(0.0), y(0.0), z(0.0), w(0.0) {}
    constexpr Vector4d(double x0, double y0, double z0, double w0) : x(x0), y(y0), z(z0), w(w0) {}

    double x, y, z, w;
};

static_assert(sizeof(Vector4d) == 32, "Vector4d must stay packed");

} // namespace Fm3
