#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace Fm3
{

// A multiplexer session as a loopback server names it: its connection id,
// unique among the sessions of one server (the TCP server's and the HTTP
// emulator's ids are apart).
using MuxSessionId = std::uint32_t;

// The packets that answer one client packet of a session, in order; with
// drop set the connection is closed before they go out (they wait for the
// client's reconnect).
using MuxPacketHandler =
    std::function<std::vector<std::string>(MuxSessionId session, const std::string& payload, bool& drop)>;

// Told when a session opens (before its first packet) and when it ends:
// closed by the client or the server, or given up by the server.
using MuxSessionHandler = std::function<void(MuxSessionId session, bool opened)>;

} // namespace Fm3
