#include "engine/foundation/stream/StreamCrc.h"

namespace Fm3::StreamCrcParts
{

std::uint32_t UpdateLong(std::uint32_t state, const unsigned char* bytes, int count)
{
    // The bytes are combined as they stand in memory, whatever the host's
    // byte order.
    for (; count >= 16; bytes += 16, count -= 16)
    {
        state = Step4(state ^ Word(bytes), 12) ^ Step4(Word(bytes + 4), 8) ^ Step4(Word(bytes + 8), 4) ^
                Step4(Word(bytes + 12), 0);
    }
    return UpdateShort(state, bytes, count);
}

} // namespace Fm3::StreamCrcParts
