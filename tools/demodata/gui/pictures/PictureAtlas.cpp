/*
 * Packs pictures left to right into rows, and rows into pages of fixed width. Add copies the
 * pixels and returns a cell in pixel units, with the row position carried from call to call.
 * Finish, called once after the last Add, trims the pages and rescales the cells.
 */
#include "tools/demodata/gui/pictures/PictureAtlas.h"

#include <algorithm>

namespace DemoData
{

PictureAtlas::Cell PictureAtlas::Add(int width, int height, const std::vector<std::uint8_t>& rgba)
{
    const int w = width + 2 * Border;
    const int h = height + 2 * Border;
    if (pages.empty() || rowX + w > PageWidth)
    {
        // A new row, or a new page when the row does not fit below.
        rowY += rowHeight;
        rowX = 0;
        rowHeight = 0;
        if (pages.empty() || rowY + h > MaxPageHeight)
        {
            pages.emplace_back();
            pages.back().rgba.assign(static_cast<std::size_t>(PageWidth) * MaxPageHeight * 4, 0);
            rowY = 0;
        }
    }
    Page& page = pages.back();
    const int left = rowX + Border;
    const int top = rowY + Border;
    for (int y = -Border; y < height + Border; ++y)
        for (int x = -Border; x < width + Border; ++x)
        {
            // Clamping repeats the edge pixels into the border: x = -2 and -1 both read column 0.
            const int sx = std::clamp(x, 0, width - 1);
            const int sy = std::clamp(y, 0, height - 1);
            const std::uint8_t* from = &rgba[(static_cast<std::size_t>(sy) * width + sx) * 4];
            std::uint8_t* to = &page.rgba[(static_cast<std::size_t>(top + y) * PageWidth + left + x) * 4];
            std::copy(from, from + 4, to);
        }
    rowX += w;
    rowHeight = std::max(rowHeight, h);
    page.used = std::max(page.used, rowY + h);
    Cell cell;
    cell.page = static_cast<int>(pages.size()) - 1;
    // Pixels for now; Finish turns them into texture coordinates.
    cell.u0 = static_cast<float>(left);
    cell.v0 = static_cast<float>(top);
    cell.u1 = static_cast<float>(left + width);
    cell.v1 = static_cast<float>(top + height);
    return cell;
}

void PictureAtlas::Finish(std::vector<Cell*> cells)
{
    for (Page& page : pages)
    {
        // 34 used rows double the height from 16 to 64.
        int height = 16;
        while (height < page.used)
            height *= 2;
        page.height = height;
        // Rows lie top first at constant width, so shrinking cuts the tail and moves no pixel.
        page.rgba.resize(static_cast<std::size_t>(PageWidth) * height * 4);
    }
    for (Cell* cell : cells)
    {
        // A bottom edge at pixel 32 of 64 becomes v1 = 0.5; dividing in place, a cell listed twice
        // would shrink twice.
        const auto height = static_cast<float>(pages[static_cast<std::size_t>(cell->page)].height);
        cell->u0 /= PageWidth;
        cell->u1 /= PageWidth;
        cell->v0 /= height;
        cell->v1 /= height;
    }
}

} // namespace DemoData
