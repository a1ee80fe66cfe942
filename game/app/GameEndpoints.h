#pragma once

#include <string>

// The servers the game talks to, settings of the build (empty unless given):
// the live game server (port 80) and the test game server (port 8000), both
// answering under "/qv47/server", and the multiplexer (port 80, server
// index 199). The options "gameserver" and "muxserver" ("host:port") take
// their place for one run, as for the loopback servers of this machine.
struct GameEndpoints
{
    static const char* LiveServerHost();
    static const char* TestServerHost();
    static const char* MuxServerHost();

    static constexpr int LiveServerPort = 80;
    static constexpr int TestServerPort = 8000;
    static constexpr const char* ServerPath = "/qv47/server";
    static constexpr int MuxServerPort = 80;
    static constexpr int MuxServerIndex = 199;

    // The options naming the endpoints for a run.
    static constexpr const char* GameServerOption = "gameserver";
    static constexpr const char* MuxServerOption = "muxserver";
    // "host:port" split; false unless the host is not empty and the port is
    // a number from 1 to 65535.
    static bool Split(const std::string& text, std::string& host, int& port);
};
