#pragma once

#include "engine/foundation/math/ColorRGBA.h"

namespace Fm3
{

// The fully saturated colour of a hue angle in radians, around the colour
// wheel from red (0) through green (2π/3) and blue (4π/3), with the given
// alpha. A hue of 2π or more, and one that is not a number, counts as 0; a
// hue between -π/3 and 0 runs on into sector 0 (its green channel goes
// negative); -π/3 or less gives black.
ColorRGBA HueToColor(float hue, float alpha);

} // namespace Fm3
