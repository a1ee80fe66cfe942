// The game server on its own: answers the game's batches until it is ended
// by SIGINT or SIGTERM.
//
//   gameserver [--address 127.0.0.1] [--port 8000] [--path /qv47/server]
//
// Port 0 takes a free port. Prints "listening on <address>:<port><path>"
// once it listens; exit code 2 on a bad option, 1 when it cannot listen.

#include "tools/servers/GameServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

int Usage()
{
    std::fprintf(stderr, "usage: gameserver [--address ADDRESS] [--port PORT] [--path PATH]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.1";
    int port = 8000;
    std::string path = "/qv47/server";
    for (int i = 1; i < argc; ++i)
    {
        const char* option = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        if (std::strcmp(option, "--address") == 0)
            address = value;
        else if (std::strcmp(option, "--port") == 0)
        {
            char* end = nullptr;
            const long number = std::strtol(value, &end, 10);
            if (*value == '\0' || *end != '\0' || number < 0 || number > 65535)
                return Usage();
            port = static_cast<int>(number);
        }
        else if (std::strcmp(option, "--path") == 0 && value[0] == '/')
            path = value;
        else
            return Usage();
    }

    // The server's threads inherit the blocked signals; this thread waits
    // for them.
    sigset_t endSignals;
    sigemptyset(&endSignals);
    sigaddset(&endSignals, SIGINT);
    sigaddset(&endSignals, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

    Fm3::GameServer server(0);
    server.SetEndpoint(address, port);
    server.SetPath(path);
    if (!server.Start())
    {
        std::fprintf(stderr, "gameserver: cannot listen on %s:%d\n", address.c_str(), port);
        return 1;
    }
    std::printf("listening on %s:%d%s\n", address.c_str(), server.GetPort(), path.c_str());
    std::fflush(stdout);
    int received = 0;
    sigwait(&endSignals, &received);
    server.Stop();
    return 0;
}
