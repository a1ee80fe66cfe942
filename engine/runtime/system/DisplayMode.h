#pragma once

#include <cstdint>

namespace Fm3
{

// The window's display mode: five 32-bit values in this order.
struct DisplayMode
{
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t fullscreen = 0;
    std::int32_t colorDepth = 0;
    std::int32_t refreshRate = 0;
};

static_assert(sizeof(DisplayMode) == 20);

} // namespace Fm3
