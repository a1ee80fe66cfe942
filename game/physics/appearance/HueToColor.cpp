#include "game/physics/appearance/HueToColor.h"

#include "engine/foundation/math/Maths.h"

#include <cmath>

namespace Fm3
{

ColorRGBA HueToColor(float hue, float alpha)
{
    // Hues come from downloaded run records: anything not finite is red.
    if (!std::isfinite(hue) || hue >= Math::TWO_PI)
        hue = 0.0f;
    const float e = hue * 3.0f / Math::PI;
    if (e <= -1.0f)
        return ColorRGBA(0.0f, 0.0f, 0.0f, alpha);
    int sector = static_cast<int>(e);
    float f = e - static_cast<float>(sector);
    // A hue just below 2π can round up to the end of the wheel.
    if (sector >= 6)
    {
        sector = 5;
        f = 1.0f;
    }
    switch (sector)
    {
    case 0:
        return ColorRGBA(1.0f, f, 0.0f, alpha);
    case 1:
        return ColorRGBA(1.0f - f, 1.0f, 0.0f, alpha);
    case 2:
        return ColorRGBA(0.0f, 1.0f, f, alpha);
    case 3:
        return ColorRGBA(0.0f, 1.0f - f, 1.0f, alpha);
    case 4:
        return ColorRGBA(f, 0.0f, 1.0f, alpha);
    default:
        return ColorRGBA(1.0f, 0.0f, 1.0f - f, alpha);
    }
}

} // namespace Fm3
