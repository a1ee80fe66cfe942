#pragma once

namespace Fm3
{

// Four float channels r, g, b, a.
class ColorRGBA
{
public:
    constexpr ColorRGBA() : r(0.0f), g(0.0f), b(0.0f), a(0.0f) {}
    constexpr ColorRGBA(float r0, float g0, float b0, float a0) : r(r0), g(g0), b(b0), a(a0) {}
    constexpr ColorRGBA(const ColorRGBA&) = default;
    constexpr ColorRGBA& operator=(const ColorRGBA&) = default;

    bool operator!=(const ColorRGBA& c) const { return r != c.r || g != c.g || b != c.b || a != c.a; }
    // All four channels, alpha included.
    ColorRGBA operator*(float s) const { return ColorRGBA(r * s, g * s, b * s, a * s); }
    // Channels above 1 become 1, below 0 become 0.
    void Clamp();

    float r, g, b, a;
};

static_assert(sizeof(ColorRGBA) == 16, "ColorRGBA must stay packed");

inline ColorRGBA operator*(float s, const ColorRGBA& c)
{
    return ColorRGBA(s * c.r, s * c.g, s * c.b, s * c.a);
}

} // namespace Fm3
