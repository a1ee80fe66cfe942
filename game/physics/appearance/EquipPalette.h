#pragma once

#include "engine/foundation/math/ColorRGBA.h"

namespace Fm3
{

class Image;

// The equipment colour of the three ski values (0 .. 100 each) as a pixel
// of the palette picture: the difference of grip and glide picks the column,
// the carving value the row (100 the top row). All three 0 count as carving
// 0, grip 100, glide 0; a value outside 0 .. 100 otherwise gives black.
// Without a palette (or one without pixels to read) the colour is white.
class EquipPalette
{
public:
    static ColorRGBA Lookup(const Image* palette, int ag, int gr, int gl);
};

} // namespace Fm3
