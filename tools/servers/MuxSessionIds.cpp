/*
 * Draws session ids from random bits, trying again until one is neither 0 nor in use, and gives 0
 * when the source fails.
 */
#include "tools/servers/MuxSessionIds.h"

#include <openssl/rand.h>

namespace Fm3
{

MuxSessionId MuxSessionIds::Draw(const std::function<bool(MuxSessionId)>& inUse, const Source& source)
{
    for (;;)
    {
        std::uint32_t bits = 0;
        if (!source(bits))
            return 0;
        // Clearing the top bit keeps the id positive in a signed number: 0x80000005 becomes 5.
        const MuxSessionId id = bits & Largest;
        if (id != 0 && !inUse(id))
            return id;
    }
}

bool MuxSessionIds::RandomBits(std::uint32_t& bits)
{
    std::uint8_t bytes[4] = {};
    if (RAND_bytes(bytes, sizeof bytes) != 1)
        return false;
    bits = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
           static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    return true;
}

bool MuxSessionIds::Available()
{
    return RAND_status() == 1;
}

} // namespace Fm3
