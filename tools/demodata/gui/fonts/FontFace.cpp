/*
 * Wraps a FreeType library and face pair to turn single characters into tightly packed 8-bit
 * coverage. Open must succeed before Render can deliver anything; it also fixes the pixel size and
 * the line metrics. Opening again replaces the earlier font, and a failed Open leaves the object
 * closed.
 */
#include "tools/demodata/gui/fonts/FontFace.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>

namespace DemoData
{

FontFace::~FontFace()
{
    Close();
}

void FontFace::Close()
{
    // The face goes before the library, because FT_Done_FreeType destroys the faces still
    // belonging to it. Both pointers are cleared afterwards, so closing twice does no harm.
    if (face)
        FT_Done_Face(face);
    if (library)
        FT_Done_FreeType(library);
    face = nullptr;
    library = nullptr;
}

bool FontFace::Open(const std::string& path, int pixelSize, std::string& error)
{
    Close();
    if (FT_Init_FreeType(&library) != 0)
    {
        library = nullptr;
        error = "cannot start the font rasteriser";
        return false;
    }
    const FT_Error opened = FT_New_Face(library, path.c_str(), 0, &face);
    if (opened != 0)
    {
        // Cleared so that Close releases only the library.
        face = nullptr;
        Close();
        error = opened == FT_Err_Cannot_Open_Resource ? "font file missing or unreadable: " + path
                                                      : "not a font file: " + path;
        return false;
    }
    // A width of 0 tells FreeType to use the height for both.
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0)
    {
        Close();
        error = "font " + path + " has no size " + std::to_string(pixelSize);
        return false;
    }
    // 26.6 fixed point, rounded outward to whole pixels.
    const FT_Size_Metrics& metrics = face->size->metrics;
    ascent = static_cast<int>((metrics.ascender + 63) >> 6);
    // The descender is negative below the baseline, so it is negated first: -500 gives (500 + 63)
    // >> 6 = 8, for a depth of 7.8 pixels.
    descent = static_cast<int>((-metrics.descender + 63) >> 6);
    return true;
}

bool FontFace::Render(char32_t character, Glyph& glyph) const
{
    // Emptied first, so a character that is not found leaves zero rows, and callers can loop over
    // the glyph even after false.
    glyph = Glyph();
    if (!face)
        return false;
    const FT_UInt index = FT_Get_Char_Index(face, static_cast<FT_ULong>(character));
    // Index 0 is the font's missing-glyph box, which is not to be drawn as a character.
    if (index == 0)
        return false;
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) != 0 ||
        FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) != 0)
        return false;
    const FT_GlyphSlot slot = face->glyph;
    // Rendered coverage flows down: a row is a pitch below the one above.
    if (slot->bitmap.pitch < 0)
        return false;
    // Rounded to the nearest pixel: 1000 / 64 is 15.6 and becomes 16.
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6);
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(slot->bitmap.width);
    glyph.rows = static_cast<int>(slot->bitmap.rows);
    glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.rows));
    for (int row = 0; row < glyph.rows; ++row)
    {
        // The pitch can be larger than the width, so rows are copied one by one and the padding is
        // left behind.
        const unsigned char* source =
            slot->bitmap.buffer + static_cast<std::ptrdiff_t>(row) * slot->bitmap.pitch;
        std::copy(source, source + glyph.width,
                  glyph.coverage.begin() + static_cast<std::ptrdiff_t>(row) * glyph.width);
    }
    return true;
}

} // namespace DemoData
