#pragma once

#include "compat/sdl/BitmapFont.h"

#include <cstdint>

namespace Fm3
{

// Display lists of our bitmap glyphs, one a character from 32 to 126: each
// draws its glyph with the bottom row on the raster position and moves it
// right by one cell. Bold draws every glyph twice, one pixel apart, and moves
// one pixel further.
class GlGlyphLists
{
public:
    static constexpr int ListCount = BitmapFont::LastCharacter - BitmapFont::FirstCharacter + 1;

    // Fills the lists from firstList on; the context must be current.
    static void Build(std::uint32_t firstList, BitmapFont::Size size, bool bold);

    // The size whose line height is nearest to the height in pixels (its
    // magnitude); the small one on a tie.
    static BitmapFont::Size NearestSize(int height);
};

} // namespace Fm3
