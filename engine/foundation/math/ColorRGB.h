#pragma once

namespace Fm3
{

// Three float channels r, g, b.
class ColorRGB
{
public:
    constexpr ColorRGB() : r(0.0f), g(0.0f), b(0.0f) {}
    constexpr ColorRGB(float r0, float g0, float b0) : r(r0), g(g0), b(b0) {}

    float r, g, b;
};

static_assert(sizeof(ColorRGB) == 12, "ColorRGB must stay packed");

} // namespace Fm3
