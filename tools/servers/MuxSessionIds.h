#pragma once

#include "tools/servers/MuxSession.h"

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

    // A new id that inUse does not know; 0 when no random bytes are to be
    // had.
    static MuxSessionId Draw(const std::function<bool(MuxSessionId)>& inUse);
    // Whether random ids can be drawn.
    static bool Available();
};

} // namespace Fm3
