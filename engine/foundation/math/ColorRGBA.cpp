/*
 * Limits the four channels to 0 to 1 in place; a NaN fails both comparisons and stays.
 */
#include "engine/foundation/math/ColorRGBA.h"

namespace Fm3
{

namespace
{
void ClampChannel(float& value)
{
    if (value > 1.0f)
        value = 1.0f;
    else if (value < 0.0f)
        value = 0.0f;
}
} // namespace

void ColorRGBA::Clamp()
{
    ClampChannel(r);
    ClampChannel(g);
    ClampChannel(b);
    ClampChannel(a);
}

} // namespace Fm3
