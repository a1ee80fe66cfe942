#pragma once

#include <cstdint>

namespace Fm3
{

// The box of one letter in pixels of its sheet's dots picture: the top-left
// corner in the whole picture, the size, and the distance from the box's top
// row down to the baseline row.
struct GuiLetter
{
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t baseline = 0;
};

} // namespace Fm3
