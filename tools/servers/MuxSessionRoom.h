#pragma once

#include "tools/servers/MuxSession.h"

#include <chrono>
#include <vector>

namespace Fm3
{

// Which session a loopback multiplexer server ends to make room for an open
// when it holds as many as it keeps: never one whose client made a request
// within ActiveWindow (longer than the minute after which the game's
// keep-alive goes out), so that a client opening session after session ends
// no player's; of the others, a session never asked anything or idle past
// the window, the one quiet longest.
class MuxSessionRoom
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::chrono::seconds ActiveWindow{120};

    struct Activity
    {
        MuxSessionId id = 0;
        // Whether its client made a request since the open, and when it last
        // did (the open's time while it made none).
        bool requested = false;
        Clock::time_point since;
    };

    // The session to end; 0 when every one is active, and the open is to be
    // refused.
    static MuxSessionId Victim(const std::vector<Activity>& sessions, Clock::time_point now);
};

} // namespace Fm3
