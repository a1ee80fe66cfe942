#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct FT_LibraryRec_;
struct FT_FaceRec_;

namespace DemoData
{

// A scalable font file opened through FreeType at one pixel size: its line
// metrics and its characters rendered as 8-bit coverage.
class FontFace
{
public:
    // A rendered character: the pen's advance, the coverage bitmap's place
    // relative to the pen on the baseline (left: columns to the right,
    // top: rows above the baseline) and its rows from the top.
    struct Glyph
    {
        int advance = 0;
        int left = 0;
        int top = 0;
        int width = 0;
        int rows = 0;
        std::vector<std::uint8_t> coverage;
    };

    FontFace() = default;
    ~FontFace();

    FontFace(const FontFace&) = delete;
    FontFace& operator=(const FontFace&) = delete;

    // Opens the font file at the pixel size (the em square); false with a
    // reason when the file is missing or no font.
    bool Open(const std::string& path, int pixelSize, std::string& error);

    // Whole pixels above and below the baseline that the font's lines take.
    int GetAscent() const { return ascent; }
    int GetDescent() const { return descent; }

    // Renders the character; false when the font has no glyph for it.
    bool Render(char32_t character, Glyph& glyph) const;

private:
    void Close();

    FT_LibraryRec_* library = nullptr;
    FT_FaceRec_* face = nullptr;
    int ascent = 0;
    int descent = 0;
};

} // namespace DemoData
