#pragma once

// What the font tests share: dots pictures made in memory (RGB rows from the
// top, white where nothing is marked) and fonts over them whose letters have
// widths the test chooses.

#include "engine/gui/font/GuiFont.h"
#include "engine/gui/font/GuiFontSet.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace FontTesting
{

using Bytes = std::vector<std::uint8_t>;

struct Rgb
{
    std::uint8_t r, g, b;
};

constexpr Rgb Grey{60, 60, 60};

class DotsPicture
{
public:
    DotsPicture(int w, int h) : width(w), height(h), pixels(static_cast<std::size_t>(w) * h * 3, 255) {}

    void Dot(int x, int y, Rgb colour = Grey)
    {
        std::uint8_t* p = &pixels[(static_cast<std::size_t>(y) * width + x) * 3];
        p[0] = colour.r;
        p[1] = colour.g;
        p[2] = colour.b;
    }

    int width;
    int height;
    Bytes pixels;
};

// Cells of 16 x 32 pixels; letter i of the grid gets grey dots marking a box
// at the cell's top-left corner, letterWidth(i) pixels wide (1 to 16) and
// the cell's height high, with its baseline at row 24.
constexpr int CellWidth = 16;
constexpr int CellHeight = 32;
constexpr int Baseline = 24;

inline DotsPicture SheetOfWidths(int columns, int rows, const std::function<int(int)>& letterWidth)
{
    DotsPicture picture(columns * CellWidth, rows * CellHeight);
    for (int i = 0; i < columns * rows; ++i)
    {
        const int w = std::clamp(letterWidth(i), 1, CellWidth);
        const int x = (i % columns) * CellWidth;
        const int y = (i / columns) * CellHeight;
        picture.Dot(x, y);
        picture.Dot(x, y + Baseline);
        picture.Dot(x + w - 1, y + CellHeight - 1);
    }
    return picture;
}

// A sheet of 16 x 6 letters from first on, of the widths, made in memory.
inline Fm3::GuiFont* SheetFont(int first, const std::function<int(int)>& letterWidth)
{
    const DotsPicture picture = SheetOfWidths(16, 6, letterWidth);
    return new Fm3::GuiFont(picture.pixels.data(), 3, picture.width, picture.height, 16, 6, first);
}

} // namespace FontTesting
