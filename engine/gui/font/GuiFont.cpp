/*
 * Measures the letters of a font sheet from marker dots in a picture and answers size, baseline
 * and texture coordinate queries from the result. A constructor first sets the grid, which
 * allocates one letter per cell, and then scans the cells for their dots. Letters are kept in
 * pixels of the whole sheet; the queries turn them into GUI units with the owner's size, or into
 * fractions of the picture. A font without a usable picture has no letters, so its metrics are 0,
 * yet it still gets a texture.
 */
#include "engine/gui/font/GuiFont.h"

#include "engine/foundation/log/Log.h"
#include "engine/gui/element/GuiScreen.h"
#include "engine/gui/font/GuiFontSet.h"
#include "engine/runtime/system/System.h"
#include "engine/scene/texture/FileImageDefinition.h"
#include "engine/services/image/Picture.h"

#include <memory>

namespace Fm3
{

namespace
{

// Texture apply mode: texel colour x the colour of the drawn geometry.
constexpr int GlyphApplyModulate = 2;

// A pixel is a dot when the integer mean of its first three bytes is at most
// this.
constexpr int DotMeanLimit = 127;

} // namespace

// The dots picture serves for measuring and is released when the constructor ends; the texture
// comes from a second file. Texture coordinates are fractions of the dots picture, so both files
// must share the same layout. The letters pointer has to start as null because SetGrid deletes the
// old array.
GuiFont::GuiFont(const String& fileName, int columnCount, int rowCount, int first, FileIO* fileIO)
    : columns(columnCount), rows(rowCount), letterQuantity(0), pictureWidth(1), pictureHeight(1),
      cellWidth(0), cellHeight(0), firstCode(first), owner(nullptr), letters(nullptr)
{
    const String dotsPath = DotsPicturePath(fileName);
    std::unique_ptr<Picture> picture(fileIO ? LoadPicture(dotsPath.GetText(), fileIO, 3) : nullptr);
    if (picture && picture->GetData())
    {
        SetGrid(picture->GetWidth(), picture->GetHeight(), columnCount, rowCount, first);
        CreateLetters(picture->GetData(), picture->GetBytesPerPixel());
    }
    texture = new Texture(new FileImageDefinition(GlyphTexturePath(fileName), String()));
    texture->SetName(String("fontTex"));
    texture->SetApplyMode(GlyphApplyModulate);
}

GuiFont::GuiFont(const std::uint8_t* pixels, int bytesPerPixel, int width, int height, int columnCount,
                 int rowCount, int first)
    : columns(columnCount), rows(rowCount), letterQuantity(0), pictureWidth(1), pictureHeight(1),
      cellWidth(0), cellHeight(0), firstCode(first), owner(nullptr), letters(nullptr)
{
    if (pixels)
    {
        SetGrid(width, height, columnCount, rowCount, first);
        CreateLetters(pixels, bytesPerPixel);
    }
    texture = new Texture;
    texture->SetName(String("fontTex"));
    texture->SetApplyMode(GlyphApplyModulate);
}

GuiFont::~GuiFont()
{
    delete[] letters;
}

String GuiFont::DotsPicturePath(const String& fileName)
{
    return String("gui/fonts/pf_") + fileName + String("_dots.PNG");
}

String GuiFont::GlyphTexturePath(const String& fileName)
{
    return String("gui/fonts/pf_") + fileName + String(".dds");
}

void GuiFont::SetGrid(int width, int height, int columnCount, int rowCount, int first)
{
    columns = columnCount;
    rows = rowCount;
    firstCode = first;
    pictureWidth = width > 0 ? width : 1;
    pictureHeight = height > 0 ? height : 1;
    // Whole pixels per cell: a picture 256 wide with 10 columns has cells of 25, and the last 6
    // pixels belong to no cell.
    cellWidth = columns > 0 ? pictureWidth / columns : 0;
    cellHeight = rows > 0 ? pictureHeight / rows : 0;
    // A picture with fewer pixels than cells across or down has cells of no
    // size: such a sheet has no letters, as a missing picture has.
    letterQuantity = cellWidth > 0 && cellHeight > 0 ? columns * rows : 0;
    delete[] letters;
    letters = letterQuantity > 0 ? new GuiLetter[static_cast<std::size_t>(letterQuantity)] : nullptr;
}

void GuiFont::SetOwner(GuiFontSet* set)
{
    owner = set;
}

// Read from the owner at each query, so a new size in the set takes effect at once. Without an
// owner, letter widths and heights are 0.
float GuiFont::OwnerSize() const
{
    return owner ? owner->GetSize() : 0.0f;
}

// The size is the height of a full cell, and dividing by the aspect ratio turns it into a width.
// With size 0.1, a letter 16 pixels wide, cells 32 high and an aspect of 2, the result is 0.025.
// The range check also rules out a cell height of 0.
float GuiFont::GetLetterWidth(int index)
{
    if (index < 0 || index >= letterQuantity)
        return 0.0f;
    return OwnerSize() * static_cast<float>(letters[index].width) / static_cast<float>(cellHeight) /
           ScreenAspectRatio();
}

float GuiFont::GetCharWidth(int code)
{
    return GetLetterWidth(GetLetterIndex(code));
}

float GuiFont::GetLetterHeight(int index)
{
    if (index < 0 || index >= letterQuantity)
        return 0.0f;
    return OwnerSize() * static_cast<float>(letters[index].height) / static_cast<float>(cellHeight);
}

float GuiFont::GetCharHeight(int code)
{
    return GetLetterHeight(GetLetterIndex(code));
}

Pointer<Texture> GuiFont::GetTexture()
{
    return texture;
}

// Takes letter 0 as the measure for the whole font. It lies in the top row, so its y is still
// relative to its cell: y 4 and baseline 20 in a cell of 32 give 0.75.
float GuiFont::GetBaseline()
{
    if (letterQuantity <= 0)
        return 0.0f;
    return static_cast<float>(letters[0].y + letters[0].baseline) / static_cast<float>(cellHeight);
}

// Gives the top left and bottom right corners of the letter's box; a letter at x 64, 16 wide, in a
// picture 256 wide spans 0.25 to 0.3125. The baseline is measured from the top of the box in cell
// heights. On false the outputs are left as they were.
bool GuiFont::GetLetterUV(int index, float uv0[2], float uv1[2], float& baseline)
{
    if (index < 0 || index >= letterQuantity)
        return false;
    const GuiLetter& letter = letters[index];
    const float w = static_cast<float>(pictureWidth);
    const float h = static_cast<float>(pictureHeight);
    uv0[0] = static_cast<float>(letter.x) / w;
    uv0[1] = static_cast<float>(letter.y) / h;
    uv1[0] = static_cast<float>(letter.x + letter.width) / w;
    uv1[1] = static_cast<float>(letter.y + letter.height) / h;
    baseline = static_cast<float>(letter.baseline) / static_cast<float>(cellHeight);
    return true;
}

int GuiFont::GetLetterIndex(int code)
{
    // Keeps the low 16 bits, so a code sign-extended from 16 bits finds the same letter as its
    // unsigned value. With a first code of 32, code 65 gives index 33.
    const int unit = code & 0xFFFF;
    if (unit < firstCode || unit >= firstCode + letterQuantity)
        return -1;
    return unit - firstCode;
}

bool GuiFont::HasLetter(int code)
{
    return GetLetterIndex(code) >= 0;
}

// Each cell is scanned column by column from the left, top to bottom. The first dot marks the
// box's top left, the second the baseline and the third the bottom right. Plain dots at (2, 4),
// (2, 20) and (17, 27) give a baseline of 16, a width of 16 and a height of 24.
bool GuiFont::CreateLetters(const std::uint8_t* pixels, int bytesPerPixel)
{
    if (!pixels || bytesPerPixel < 3 || letterQuantity <= 0)
        return true;
    // What the dots of the sheet so far told: the colours of the three
    // points and whether the points are told apart by colour.
    std::uint32_t colours[3] = {0, 0, 0};
    bool coloured = false;
    for (int row = 0; row < rows; ++row)
    {
        for (int column = 0; column < columns; ++column)
        {
            const int index = row * columns + column;
            GuiLetter& letter = letters[index];
            letter.x = 0;
            letter.y = 0;
            // Fallback measures, kept where the dots that would replace them are not found.
            letter.width = cellWidth / 2;
            letter.height = cellHeight;
            letter.baseline = cellHeight / 2;
            int points = 0;
            int firstRow = 0;
            int lastRow = cellHeight - 1;
            bool done = false;
            for (int k = 0; k < cellWidth && !done; ++k)
            {
                for (int j = firstRow; j <= lastRow && !done; ++j)
                {
                    // Rows must follow one another without padding, since the stride is taken as
                    // the picture width times the bytes per pixel.
                    const long long offset = static_cast<long long>(bytesPerPixel) *
                                             (static_cast<long long>(pictureWidth) * (row * cellHeight + j) +
                                              column * cellWidth + k);
                    const std::uint8_t* p = pixels + offset;
                    const int mean = (p[0] + p[1] + p[2]) / 3;
                    if (mean > DotMeanLimit)
                        continue;
                    const std::uint32_t colour = static_cast<std::uint32_t>(p[0]) |
                                                 static_cast<std::uint32_t>(p[1]) << 8 |
                                                 static_cast<std::uint32_t>(p[2]) << 16;
                    // Once colours are known, a dark pixel counts only if it has the colour of the
                    // point expected next, so dark pixels of another colour do not disturb the
                    // count.
                    if (points < 3 && coloured && colour != colours[points])
                        continue;
                    if (points == 0)
                    {
                        letter.x = k;
                        letter.y = j;
                        points = 1;
                        // A channel that differs from the mean means the dot is not grey, and its
                        // colour is remembered for the later cells.
                        if (!coloured && p[0] != mean)
                            colours[0] = colour;
                        if (coloured)
                        {
                            // From here on the box is sought below its top
                            // row, as far as a cell's height reaches.
                            firstRow = j;
                            lastRow = j + cellHeight - 1;
                            // The last picture row counted from the top of this cell. With cells
                            // of 32 in a picture 64 high, a box starting at row 5 is sought down
                            // to row 36 in the first row of cells, but only to 31 in the second.
                            const int pictureLast = pictureHeight - 1 - row * cellHeight;
                            if (lastRow > pictureLast)
                                lastRow = pictureLast;
                        }
                    }
                    else if (points == 1)
                    {
                        letter.baseline = j - letter.y;
                        points = 2;
                        if (!coloured && p[1] != mean)
                            colours[1] = colour;
                    }
                    else if (points == 2)
                    {
                        points = 3;
                        if (coloured)
                        {
                            // The third dot lies just outside the box.
                            letter.width = k - letter.x;
                            letter.height = j - letter.y;
                            done = true;
                        }
                        else
                        {
                            letter.width = k - letter.x + 1;
                            letter.height = j - letter.y + 1;
                            if (p[2] != mean)
                                colours[2] = colour;
                        }
                    }
                    else
                    {
                        // Without colours the rest of the column is still scanned after the third
                        // dot, so a surplus dot there raises the count and is reported below.
                        ++points;
                    }
                }
                if (points >= 3)
                    done = true;
            }
            // The first cell whose first dot is coloured acts as the key: it is measured in the
            // plain way itself, and the cells after it are matched against its colours.
            if (!coloured && colours[0] != 0)
            {
                Log::Error("GuiFont::CreateLetters() using colored dots.");
                coloured = true;
            }
            if (points != 3)
                Log::Error("illegal number of points (%i) found for letter (%i=0x%02X)", points, index,
                           index);
            // Moves the box from cell to sheet coordinates. This has to wait until the scan is
            // over, because width, height and baseline are differences from the position within
            // the cell.
            letter.x += column * cellWidth;
            letter.y += row * cellHeight;
        }
    }
    return true;
}

} // namespace Fm3
