#pragma once

#include <string>
#include <vector>

struct SDL_Renderer;

namespace Fm3
{

// The text of the small windows' widgets, drawn from a real font with
// FreeType: DejaVu Sans (Debian's fonts-dejavu-core), smoothed, in two pixel
// sizes. Texts are UTF-8 (a byte that starts no valid sequence counts as the
// Latin-1 character of its value); every character of the font is drawn,
// Latin-1 and far beyond. Each glyph is rendered once per size and kept for
// the process. Without the font file the texts fall back to the bitmap font
// (BitmapFont: ASCII only, without descenders).
class WidgetFont
{
public:
    enum Size
    {
        Small, // 12 pixels to the em: labels, buttons, lists of the settings window
        Large  // 16 pixels to the em
    };

    // The font file; present once fonts-dejavu-core is installed.
    static constexpr const char* FontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

    // Whether the font file could be read (else the bitmap font draws).
    static bool IsAvailable();
    static int GetPixelSize(Size size);
    // The distance of two lines' tops.
    static int GetLineHeight(Size size);
    // The height of capitals and ascenders above the baseline, and the
    // depth of descenders below it (both pixels of the size).
    static int GetAscent(Size size);
    static int GetDescent(Size size);
    static int GetTextWidth(const std::string& text, Size size);
    // The text in lines that fit the width, broken between words (a word
    // longer than a line is cut between characters); line breaks of the text
    // are kept, runs of blanks between words become one.
    static std::vector<std::string> Wrap(const std::string& text, int width, Size size);
    // Draws one line with the renderer's draw colour, the top of its line at
    // (x, y); its baseline lies GetAscent below.
    static void Draw(SDL_Renderer* renderer, int x, int y, const std::string& text, Size size);
    // The same into RGB pixels (3 bytes a pixel, rows of width pixels from
    // the top), blended over what is there; what falls outside is left out.
    static void DrawToPixels(std::vector<unsigned char>& rgb, int width, int height, int x, int y,
                             const std::string& text, Size size, const unsigned char (&colour)[3]);
    // The coverage (0..255) of a character's glyph at the size, rows from
    // the top, with its size and its pen offsets from the baseline's start;
    // false for a character the font lacks or without the font.
    static bool GetGlyph(char32_t character, Size size, std::vector<unsigned char>& coverage, int& width,
                         int& rows, int& left, int& top);
};

} // namespace Fm3
