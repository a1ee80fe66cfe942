#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace DemoData
{

// Pictures packed side by side into pages of one texture each, row after
// row, every picture framed by a border of its own edge pixels so that a
// filtered texture does not bleed its neighbours in.
class PictureAtlas
{
public:
    static constexpr int PageWidth = 1024;
    static constexpr int MaxPageHeight = 1024;
    static constexpr int Border = 2;

    // Where a picture landed: its page and its rectangle there in texture
    // coordinates (v downward from the top row).
    struct Cell
    {
        int page = 0;
        float u0 = 0.0f, v0 = 0.0f, u1 = 0.0f, v1 = 0.0f;
    };

    // Adds a picture of RGBA pixels (rows from the top); its cell.
    Cell Add(int width, int height, const std::vector<std::uint8_t>& rgba);
    // The pages' pixels (RGBA), each PageWidth wide and as high as the
    // power of two its rows need; Finish fixes the heights and the cells'
    // v coordinates, which are only known then.
    void Finish(std::vector<Cell*> cells);
    int PageCount() const { return static_cast<int>(pages.size()); }
    int PageHeight(int page) const { return pages[static_cast<std::size_t>(page)].height; }
    const std::vector<std::uint8_t>& PagePixels(int page) const
    {
        return pages[static_cast<std::size_t>(page)].rgba;
    }

private:
    struct Page
    {
        int height = MaxPageHeight;
        int used = 0;
        std::vector<std::uint8_t> rgba;
    };
    std::vector<Page> pages;
    int rowX = 0;
    int rowY = 0;
    int rowHeight = 0;
};

} // namespace DemoData
