#pragma once

#include "tools/servers/MuxKeyProof.h"
#include "tools/servers/MuxOutbox.h"
#include "tools/servers/MuxServerSession.h"

#include <chrono>
#include <cstdint>
#include <deque>
#include <string>

namespace Fm3
{

// A session that MuxSessionServer serves, as its serving thread keeps it:
// the peer of its connection, whether the connection has shown the
// session's key (plain sessions and opens always have), a reconnect
// waiting beside it for its proof, the bytes the connection has not taken
// yet, since when it has taken none, whether and when its client last
// made a request (the open's time while it made none) and when the session
// lost its connection. Shared with the pushing and handling threads under
// the server's lock: the server packets the client has not acknowledged
// (up to dataSent of them have been made into frames), the client packets
// waiting for the handler and whether a thread handles them, and what the
// handler or a push asked for: the connection dropped, or the session ended
// (with a close) after what it was sent before.
struct MuxServedSession : MuxServerSession
{
    using Clock = std::chrono::steady_clock;

    std::uint32_t peer = 0;
    bool proven = true;
    MuxKeyProof candidate;
    std::string unsent;
    Clock::time_point stalledSince;
    bool requested = false;
    Clock::time_point lastRequest;
    Clock::time_point lostSince;
    MuxOutbox outbox;
    std::deque<std::string> inbox;
    bool handling = false;
    bool dropAsked = false;
    bool endAsked = false;
};

} // namespace Fm3
