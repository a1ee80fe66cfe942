#pragma once

#include <string>
#include <vector>

struct SDL_Renderer;

namespace Fm3
{

// Our own bitmap font for the characters 32 to 126 (others are drawn as
// blanks): glyphs of 5 x 7 pixels in cells of 6 x 10, in two sizes, the
// large one each pixel doubled.
class BitmapFont
{
public:
    static constexpr int FirstCharacter = 32;
    static constexpr int LastCharacter = 126;
    static constexpr int GlyphColumns = 5;
    static constexpr int GlyphRows = 7;

    enum Size
    {
        Small,
        Large
    };

    // Whether the glyph's pixel is set; false outside the glyph and for
    // characters without one.
    static bool IsPixelSet(char character, int column, int row);
    static int GetScale(Size size);
    static int GetCellWidth(Size size);
    static int GetLineHeight(Size size);
    static int GetTextWidth(const std::string& text, Size size);
    // The text in lines that fit the width, broken between words (a word
    // longer than a line is cut); line breaks of the text are kept.
    static std::vector<std::string> Wrap(const std::string& text, int width, Size size);
    // Draws the text with the renderer's draw colour, its top left at (x, y).
    static void Draw(SDL_Renderer* renderer, int x, int y, const std::string& text, Size size);
};

} // namespace Fm3
