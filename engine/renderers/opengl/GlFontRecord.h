#pragma once

#include <cstdint>

namespace Fm3
{

// A font of the OpenGL renderer: its display lists, one a character from 32
// on, and the list base that character codes are added to.
struct GlFontRecord
{
    std::int32_t listCount = 0;
    std::uint32_t firstList = 0;
    std::uint32_t listBase = 0; // firstList - 32
};

} // namespace Fm3
