/*
 * Joins two clock readings into one hex text that differs from request to request.
 */
#include "tools/updater/engine/CacheBuster.h"

#include "compat/os/Clock.h"

#include <cstdint>
#include <cstdio>

namespace Fm3
{

String CacheBuster()
{
    const std::uint32_t tick = ReadTickCount();
    const auto counter = static_cast<std::uint64_t>(ReadPerformanceCounter());
    // Three 32-bit values need at most 24 digits plus the terminator.
    char text[32];
    std::snprintf(text, sizeof text, "%x%x%x", static_cast<unsigned>(tick),
                  static_cast<unsigned>(counter & 0xffffffffu), static_cast<unsigned>(counter >> 32));
    return String(text);
}

} // namespace Fm3
