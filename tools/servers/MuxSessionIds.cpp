#include "tools/servers/MuxSessionIds.h"

#include <cstdint>
#include <openssl/rand.h>

namespace Fm3
{

MuxSessionId MuxSessionIds::Draw(const std::function<bool(MuxSessionId)>& inUse)
{
    for (;;)
    {
        std::uint8_t bytes[4] = {};
        if (RAND_bytes(bytes, sizeof bytes) != 1)
            return 0;
        const MuxSessionId id =
            (static_cast<MuxSessionId>(bytes[0]) | static_cast<MuxSessionId>(bytes[1]) << 8 |
             static_cast<MuxSessionId>(bytes[2]) << 16 | static_cast<MuxSessionId>(bytes[3]) << 24) &
            Largest;
        if (id != 0 && !inUse(id))
            return id;
    }
}

bool MuxSessionIds::Available()
{
    return RAND_status() == 1;
}

} // namespace Fm3
