#pragma once

#include "engine/foundation/core/String.h"
#include "engine/foundation/object/Pointer.h"
#include "engine/gui/font/GuiLetter.h"
#include "engine/scene/texture/Texture.h"

#include <cstdint>

namespace Fm3
{

class FileIO;
class GuiFontSet;

// One letter sheet of a font: a block of columns x rows character codes from
// the first code on, drawn from the glyph texture "gui/fonts/pf_" + name +
// ".dds". The letter boxes come from the dots picture "gui/fonts/pf_" +
// name + "_dots.PNG" of the same grid, in which three dark dots per cell mark
// the top-left corner, the baseline and the bottom-right corner of the
// letter. A sheet whose dots picture is missing, unreadable or smaller than
// one pixel per cell has no letters. Sizes are in GUI units, scaled by the
// owning set's size; widths are divided by the window's aspect ratio.
class GuiFont
{
public:
    // Reads the dots picture of fileName through the file access (null:
    // none) and makes the glyph texture "fontTex" (modulate), which the
    // texture manager loads when it is bound.
    GuiFont(const String& fileName, int columns, int rows, int firstCode, FileIO* fileIO);
    // A sheet of the grid with the letters of a decoded dots picture (rows
    // from the top; null: none) and no glyph picture behind its texture.
    GuiFont(const std::uint8_t* pixels, int bytesPerPixel, int pictureWidth, int pictureHeight, int columns,
            int rows, int firstCode);
    virtual ~GuiFont();

    GuiFont(const GuiFont&) = delete;
    GuiFont& operator=(const GuiFont&) = delete;

    // The set whose size scales every measure.
    virtual void SetOwner(GuiFontSet* owner);
    // size x letter width / cell height / aspect ratio.
    virtual float GetLetterWidth(int index);
    virtual float GetCharWidth(int code);
    // size x letter height / cell height.
    virtual float GetLetterHeight(int index);
    virtual float GetCharHeight(int code);
    virtual Pointer<Texture> GetTexture();
    // The baseline's place in a cell as a fraction of the cell height: (y +
    // baseline) of letter 0 / cell height; 0 without letters.
    virtual float GetBaseline();
    // The letter's rectangle in texture coordinates (top-left, bottom-right)
    // and its baseline as a fraction of the cell height; false, the outputs
    // untouched, for an index outside the letters.
    virtual bool GetLetterUV(int index, float uv0[2], float uv1[2], float& baseline);
    // code - first code for a code the sheet holds (the code taken as an
    // unsigned 16-bit value), else -1.
    virtual int GetLetterIndex(int code);
    virtual bool HasLetter(int code);
    // Fills the letter boxes from the dots picture's pixels (rows from the
    // top, bytesPerPixel bytes a pixel, the first three read); true.
    virtual bool CreateLetters(const std::uint8_t* pixels, int bytesPerPixel);

    int GetColumns() const { return columns; }
    int GetRows() const { return rows; }
    int GetLetterQuantity() const { return letterQuantity; }
    int GetPictureWidth() const { return pictureWidth; }
    int GetPictureHeight() const { return pictureHeight; }
    int GetCellWidth() const { return cellWidth; }
    int GetCellHeight() const { return cellHeight; }
    int GetFirstCode() const { return firstCode; }
    // Index from 0 to the letter quantity - 1.
    const GuiLetter& GetLetter(int index) const { return letters[index]; }

    // The paths of the sheet name's pictures.
    static String DotsPicturePath(const String& fileName);
    static String GlyphTexturePath(const String& fileName);

private:
    // Takes the grid of a picture of the size; no letters when a cell would
    // be smaller than one pixel.
    void SetGrid(int width, int height, int columnCount, int rowCount, int first);
    float OwnerSize() const;

    Pointer<Texture> texture;
    std::int32_t columns;
    std::int32_t rows;
    std::int32_t letterQuantity;
    std::int32_t pictureWidth;
    std::int32_t pictureHeight;
    std::int32_t cellWidth;
    std::int32_t cellHeight;
    std::int32_t firstCode;
    GuiFontSet* owner;
    GuiLetter* letters;
};

} // namespace Fm3
