#pragma once

namespace Fm3
{

// Four floats, packed in 16 bytes.
class Vector4f
{
public:
    constexpr Vector4f() : x(0.0f), y(0.0f), z(0.0f), w(0.0f) {}
    constexpr Vector4f(float x0, float y0, float z0, float w0) : x(x0), y(y0), z(z0), w(w0) {}

    float x, y, z, w;
};

static_assert(sizeof(Vector4f) == 16, "Vector4f must stay packed");

} // namespace Fm3
