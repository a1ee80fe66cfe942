/*
 * Lays out lines of text with a font and blends them into an RGB buffer. Draw works in two stages:
 * it first decodes each line and renders its glyphs, summing widths and heights, and only then
 * touches the pixels, since centring needs the totals. A font or glyph failure therefore returns
 * with the picture unchanged.
 */
#include "tools/demodata/media/TitlePicture.h"

#include "tools/demodata/gui/fonts/FontFace.h"
#include "tools/demodata/gui/fonts/FontSheets.h"
#include "tools/demodata/set/EditionFiles.h"

#include <algorithm>
#include <memory>

namespace DemoData
{

namespace
{

// The characters of a UTF-8 text; a broken sequence ends it.
std::u32string Characters(const std::string& text)
{
    std::u32string out;
    for (std::size_t i = 0; i < text.size();)
    {
        const auto first = static_cast<unsigned char>(text[i]);
        // The lead byte's high bits give the length: 0xC3 >> 5 is 6, so two bytes. A stray
        // continuation byte such as 0x80 matches none and gives 0.
        const int length = first < 0x80         ? 1
                           : (first >> 5) == 6  ? 2
                           : (first >> 4) == 14 ? 3
                           : (first >> 3) == 30 ? 4
                                                : 0;
        if (length == 0 || i + static_cast<std::size_t>(length) > text.size())
            break;
        // Keeps the lead byte's payload bits, then adds six from each following byte: 0xC3 0xA9
        // gives 3, then 3 << 6 | 0x29 = 0xE9.
        char32_t code = length == 1 ? first : first & (0x7F >> length);
        for (int k = 1; k < length; ++k)
            code = code << 6 | (static_cast<unsigned char>(text[i + static_cast<std::size_t>(k)]) & 0x3F);
        out.push_back(code);
        i += static_cast<std::size_t>(length);
    }
    return out;
}

struct Line
{
    std::vector<FontFace::Glyph> glyphs;
    int width = 0;
    int ascent = 0;
    int descent = 0;
};

// Lays the colour over the pixel by the coverage (0..255).
void Blend(std::uint8_t* pixel, const std::uint8_t colour[3], int coverage)
{
    // Adding 127 rounds to the nearest value instead of down: 100 under 255 at coverage 128 gives
    // 45467 / 255 = 178. Coverage 255 gives the colour itself.
    for (int c = 0; c < 3; ++c)
        pixel[c] =
            static_cast<std::uint8_t>((pixel[c] * (255 - coverage) + colour[c] * coverage + 127) / 255);
}

} // namespace

std::string TitlePicture::EditionTitle()
{
    return std::string("Ski ") + EditionFiles::EditionName;
}

bool TitlePicture::Draw(std::vector<std::uint8_t>& rgb, int width, int height,
                        const std::vector<std::string>& lines, int pixelSize, int centreY, std::string& error)
{
    // Below 2, the half size of the later lines would be 0.
    if (width <= 0 || height <= 0 || rgb.size() != static_cast<std::size_t>(width) * height * 3 ||
        pixelSize < 2)
    {
        error = "no picture to write the title on";
        return false;
    }
    std::vector<Line> laid;
    int total = 0;
    for (std::size_t n = 0; n < lines.size(); ++n)
    {
        FontFace face;
        if (!face.Open(FontSheets::FontFile, n == 0 ? pixelSize : pixelSize / 2, error))
            return false;
        Line line;
        line.ascent = face.GetAscent();
        line.descent = face.GetDescent();
        for (char32_t code : Characters(lines[n]))
        {
            FontFace::Glyph glyph;
            if (!face.Render(code, glyph))
            {
                error = "the title's font has no glyph for a character of \"" + lines[n] + "\"";
                return false;
            }
            line.width += glyph.advance;
            line.glyphs.push_back(std::move(glyph));
        }
        total += line.ascent + line.descent;
        laid.push_back(std::move(line));
    }

    const std::uint8_t white[3] = {255, 255, 255};
    const std::uint8_t shadow[3] = {20, 40, 80};
    // One pixel of shadow up to size 47, two from 48 to 71.
    const int offset = std::max(1, pixelSize / 24);
    int top = centreY - total / 2;
    for (const Line& line : laid)
    {
        const int baseline = top + line.ascent;
        // The shadow first, then the letters over it.
        for (int pass = 0; pass < 2; ++pass)
        {
            const int shift = pass == 0 ? offset : 0;
            // Restarts for each pass so that shadow and letters share one layout. A line wider
            // than the picture starts at a negative column.
            int pen = (width - line.width) / 2;
            for (const FontFace::Glyph& glyph : line.glyphs)
            {
                for (int r = 0; r < glyph.rows; ++r)
                    for (int c = 0; c < glyph.width; ++c)
                    {
                        const int x = pen + glyph.left + c + shift;
                        // glyph.top counts up from the baseline while picture rows count down,
                        // hence the minus.
                        const int y = baseline - glyph.top + r + shift;
                        const int coverage = glyph.coverage[static_cast<std::size_t>(r) * glyph.width + c];
                        // Cuts off what falls outside the picture, so a long title loses its ends
                        // instead of writing past the buffer.
                        if (x < 0 || y < 0 || x >= width || y >= height || coverage == 0)
                            continue;
                        Blend(&rgb[(static_cast<std::size_t>(y) * width + x) * 3], pass == 0 ? shadow : white,
                              coverage);
                    }
                pen += glyph.advance;
            }
        }
        top += line.ascent + line.descent;
    }
    return true;
}

} // namespace DemoData
