// The game server on its own: answers the game's batches until it is ended
// by SIGINT or SIGTERM.
//
//   gameserver [--address 127.0.0.1] [--port 8000] [--path /qv47/server]
//              [--releases FOLDER [--release-port 8001]]
//
// Port 0 takes a free port. Prints "listening on <address>:<port><path>"
// once it listens; exit code 2 on a bad option, 1 when it cannot listen.
// With --releases it also serves that release folder as the update host on
// its own port and prints "releases of <folder> on <address>:<port>".

#include "tools/servers/GameServer.h"
#include "tools/servers/update/UpdateServer.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

int Usage()
{
    std::fprintf(stderr, "usage: gameserver [--address ADDRESS] [--port PORT] [--path PATH]"
                         " [--releases FOLDER [--release-port PORT]]\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string address = "127.0.0.1";
    int port = 8000;
    std::string path = "/qv47/server";
    // The update host: a release folder on a port of its own.
    std::string releases;
    int releasePort = 8001;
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
        else if (std::strcmp(option, "--releases") == 0 && value[0] != '\0')
            releases = value;
        else if (std::strcmp(option, "--release-port") == 0)
        {
            char* end = nullptr;
            const long number = std::strtol(value, &end, 10);
            if (*value == '\0' || *end != '\0' || number < 0 || number > 65535)
                return Usage();
            releasePort = static_cast<int>(number);
        }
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

    Fm3::UpdateServer updateServer(releases, 0);
    if (!releases.empty())
    {
        updateServer.SetEndpoint(address, releasePort);
        if (!updateServer.Start())
        {
            std::fprintf(stderr, "gameserver: cannot serve %s on %s:%d\n", releases.c_str(), address.c_str(),
                         releasePort);
            server.Stop();
            return 1;
        }
        std::printf("releases of %s on %s:%d\n", releases.c_str(), address.c_str(), updateServer.GetPort());
        std::fflush(stdout);
    }

    int received = 0;
    sigwait(&endSignals, &received);
    updateServer.Stop();
    server.Stop();
    return 0;
}
