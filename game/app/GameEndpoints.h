#pragma once

// The servers the game talks to, settings of the build (empty unless given):
// the live game server (port 80) and the test game server (port 8000), both
// answering under "/qv47/server", and the multiplexer (port 80, server
// index 199).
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
};
