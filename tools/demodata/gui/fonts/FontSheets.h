#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DemoData
{

// The GUI's default font "arialblack": three sheets of 16 x 6 cells for the
// codes 32-127, 160-255 and 256-351, each a glyph texture
// "gui/fonts/pf_arialblack<k>.dds" (white, the coverage in alpha, with all
// its mipmap levels) and a dots picture "gui/fonts/pf_arialblack<k>_dots.PNG"
// of the same grid on white, in which three black dots per cell mark the
// letter's box: its top-left corner, a dot on the box's left edge in the
// baseline row and its bottom-right corner, all inside the box. A box spans
// the character's advance and the font's line from ascent to descent, so
// that every letter of a text sits on one baseline; the glyph is centred in
// its cell across and clipped to it. The characters come from DejaVu Sans
// Bold rendered with FreeType.
class FontSheets
{
public:
    static constexpr const char* FontFile = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
    static constexpr int Columns = 16;
    static constexpr int Rows = 6;
    static constexpr int SheetCount = 3;
    static constexpr int CellWidth = 64;
    static constexpr int CellHeight = 48;
    static constexpr int PictureWidth = Columns * CellWidth;
    static constexpr int PictureHeight = Rows * CellHeight;
    // The em square in pixels.
    static constexpr int PixelSize = 36;

    // The first code of sheet k (1 to 3).
    static int FirstCode(int sheet);
    // The paths of sheet k's pictures, relative to the data folder.
    static std::string DotsPath(int sheet);
    static std::string TexturePath(int sheet);
    // The character drawn in the cell of the code: the ellipsis in 127, the
    // euro sign in 160, the caron, stroke and acute letters of the GUI's
    // substitutions in 256-265, the code's own character elsewhere.
    static char32_t CharacterOf(int code);

    // Writes the six pictures below the data folder, from the given font
    // file; false with a reason when the font cannot be read or a file
    // cannot be written.
    static bool Write(const std::string& folder, std::string& error, const std::string& fontFile = FontFile);
};

} // namespace DemoData
