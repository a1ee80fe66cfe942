#pragma once

#include "tools/servers/MuxSession.h"

#include <cstdint>
#include <functional>

namespace Fm3
{

// The ids the loopback multiplexer servers give their sessions: each drawn
// at random over the whole range the client keeps (1 to 2^31 - 1, as it
// holds the id in a signed 32-bit number), so that no id tells another.
class MuxSessionIds
{
public:
    static constexpr MuxSessionId Largest = 0x7fffffff;

    // Where the bits of an id come from: false when there are none to be
    // had.
    using Source = std::function<bool(std::uint32_t& bits)>;

    // A new id that inUse does not know, of the bits the source gives (the
    // system's random bytes unless given); 0 when it gives none.
    static MuxSessionId Draw(const std::function<bool(MuxSessionId)>& inUse,
                             const Source& source = RandomBits);
    // 32 bits of the system's random bytes.
    static bool RandomBits(std::uint32_t& bits);
    // Whether random ids can be drawn.
    static bool Available();
};

} // namespace Fm3
