#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DemoData
{

// The edition's title written across a picture: the splash pictures and the
// race videos' intro and outro show it. Each line is centred, white with a
// dark shadow below and to the right, in the GUI's bold font.
class TitlePicture
{
public:
    // The title the edition's window and pictures show.
    static std::string EditionTitle();

    // Draws the lines (UTF-8) over the RGB pixels (rows from the top), the
    // first at pixelSize, the others at half of it, the block of them
    // centred on the row centreY; false with a reason when the font cannot
    // be opened or a character has no glyph.
    static bool Draw(std::vector<std::uint8_t>& rgb, int width, int height,
                     const std::vector<std::string>& lines, int pixelSize, int centreY, std::string& error);
};

} // namespace DemoData
