#include "tools/demodata/gui/fonts/FontSheets.h"

#include "tools/demodata/gui/fonts/FontFace.h"
#include "tools/demodata/gui/fonts/GlyphTexture.h"
#include "tools/demodata/media/PictureFiles.h"

#include <algorithm>
#include <filesystem>

namespace DemoData
{

namespace
{

// The characters the GUI substitutes by the codes 256-265, in that order.
constexpr char32_t SubstitutedLetters[] = {0x010C, 0x010D, 0x017D, 0x017E, 0x0160,
                                           0x0161, 0x0110, 0x0111, 0x0106, 0x0107};

// One sheet's two pictures in memory: the coverage plane and the dots
// picture (RGB), rows from the top.
struct SheetPictures
{
    Bytes coverage = Bytes(static_cast<std::size_t>(FontSheets::PictureWidth) * FontSheets::PictureHeight, 0);
    Bytes dots =
        Bytes(static_cast<std::size_t>(FontSheets::PictureWidth) * FontSheets::PictureHeight * 3, 255);

    void Dot(int x, int y)
    {
        const std::size_t at = (static_cast<std::size_t>(y) * FontSheets::PictureWidth + x) * 3;
        dots[at] = dots[at + 1] = dots[at + 2] = 0;
    }
};

// Draws the code's character into its cell (origin cellX, cellY) and marks
// its box; the line's top row in the cell and the baseline row are given.
void DrawCell(const FontFace& face, int code, int cellX, int cellY, int lineTop, int baselineRow,
              int lineHeight, SheetPictures& sheet)
{
    FontFace::Glyph glyph;
    const bool drawn = face.Render(FontSheets::CharacterOf(code), glyph);
    // A character the font lacks keeps an empty box of a third of the em.
    int boxWidth = drawn ? glyph.advance : FontSheets::PixelSize / 3;
    boxWidth = std::clamp(boxWidth, 1, FontSheets::CellWidth);
    const int penX = (FontSheets::CellWidth - boxWidth) / 2;
    for (int row = 0; row < glyph.rows; ++row)
    {
        const int y = baselineRow - glyph.top + row;
        if (y < 0 || y >= FontSheets::CellHeight)
            continue;
        for (int column = 0; column < glyph.width; ++column)
        {
            const int x = penX + glyph.left + column;
            if (x < 0 || x >= FontSheets::CellWidth)
                continue;
            sheet.coverage[static_cast<std::size_t>(cellY + y) * FontSheets::PictureWidth +
                           static_cast<std::size_t>(cellX + x)] =
                glyph.coverage[static_cast<std::size_t>(row) * static_cast<std::size_t>(glyph.width) +
                               static_cast<std::size_t>(column)];
        }
    }
    // The cell is read column by column from the left, each from the top:
    // the corner, then the baseline below it, then the far corner.
    sheet.Dot(cellX + penX, cellY + lineTop);
    sheet.Dot(cellX + penX, cellY + baselineRow);
    sheet.Dot(cellX + penX + boxWidth - 1, cellY + lineTop + lineHeight - 1);
}

} // namespace

int FontSheets::FirstCode(int sheet)
{
    return sheet == 1 ? 32 : (sheet == 2 ? 160 : 256);
}

std::string FontSheets::DotsPath(int sheet)
{
    return "gui/fonts/pf_arialblack" + std::to_string(sheet) + "_dots.PNG";
}

std::string FontSheets::TexturePath(int sheet)
{
    return "gui/fonts/pf_arialblack" + std::to_string(sheet) + ".dds";
}

char32_t FontSheets::CharacterOf(int code)
{
    if (code == 127)
        return 0x2026;
    if (code == 160)
        return 0x20AC;
    if (code >= 256 && code < 256 + static_cast<int>(std::size(SubstitutedLetters)))
        return SubstitutedLetters[code - 256];
    return static_cast<char32_t>(code);
}

bool FontSheets::Write(const std::string& folder, std::string& error, const std::string& fontFile)
{
    FontFace face;
    if (!face.Open(fontFile, PixelSize, error))
        return false;
    const int lineHeight = face.GetAscent() + face.GetDescent();
    // The baseline dot lies between the two corners of a column only when
    // the line reaches below the baseline row.
    if (lineHeight > CellHeight || face.GetAscent() < 1 || face.GetDescent() < 2)
    {
        error = "the lines of " + fontFile + " do not fit the font's cells";
        return false;
    }
    const int lineTop = (CellHeight - lineHeight) / 2;
    const int baselineRow = lineTop + face.GetAscent();
    std::error_code code;
    std::filesystem::create_directories(folder + "/gui/fonts", code);
    if (code)
    {
        error = "cannot create " + folder + "/gui/fonts: " + code.message();
        return false;
    }
    for (int sheet = 1; sheet <= SheetCount; ++sheet)
    {
        SheetPictures pictures;
        for (int index = 0; index < Columns * Rows; ++index)
            DrawCell(face, FirstCode(sheet) + index, (index % Columns) * CellWidth,
                     (index / Columns) * CellHeight, lineTop, baselineRow, lineHeight, pictures);
        if (!SavePicture(folder + "/" + DotsPath(sheet),
                         WritePng(PictureWidth, PictureHeight, 3, pictures.dots), error) ||
            !SavePicture(folder + "/" + TexturePath(sheet),
                         GlyphTexture::Dds(pictures.coverage, PictureWidth, PictureHeight), error))
            return false;
    }
    return true;
}

} // namespace DemoData
