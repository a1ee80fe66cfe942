// The game server on its own: answers the game's batches until it is ended
// by SIGINT or SIGTERM.
//
//   gameserver [--address 127.0.0.1] [--port 8000] [--path /qv47/server]
//              [--releases FOLDER [--release-port 8001]] [--mux-port 8002] [--mux-config FOLDER]
//              [--validation-port PORT] [--data FOLDER] [--seed FILE] [--version-hash HASH]...
//
// Port 0 takes a free port. Prints "listening on <address>:<port><path>"
// once it listens; exit code 2 on a bad option, 1 when it cannot listen,
// cannot read its database or seed file, or another game server uses the
// data folder.
//
// Every port serves its players at once: a request must come whole within a
// few seconds, and a client that takes nothing of its answer for as long is
// given up; a request too long for any of the game's is refused before it
// is read, and nothing of the requests is kept beyond their answers.
// With --releases it also serves that release folder as the update host on
// its own port and prints "releases of <folder> on <address>:<port>".
//
// The multiplexer with the cash platform listens on the same address at its
// own port and prints "multiplexer on <address>:<port>". Its preamble and
// key pair are made at every start; with --mux-config the matching
// "MuxConfig.xml" is written into that folder (the game's run folder) as the
// game reads it there.
//
// The cash validation ("vallogin", "valgetrace", "valsetrace") is the
// operator's: it is served only on the multiplexer port that
// --validation-port names (TCP, the same preamble and key; it prints
// "validation on <address>:<port>"), where the operator's game in the cash
// validation mode connects. Without the option no session is served it.
// So is the qualifying validation ("getuncheckedgames", "setcheckedgame"):
// the batch port answers it "not authorized", and only the batches POSTed
// over HTTP to the validation port (the game server's path there), where the
// operator's game in the validation mode sends them, are served it.
//
// With --data the accounts, runs, rankings, tournaments and cash matches are
// kept in "gameserver.sqlite" in that folder (made when missing), so that a
// restart loses nothing; without, they live in memory. --seed names the
// file of runs the demo program records (skidemo seed): its tournaments and
// ranked runs join the server's where their player has none at that place
// (a first start, or a newer seed), and its cash opponents
// wait for games at every start. --version-hash (once or more) names the
// version hashes a login must send; without, any is accepted.

#include "tools/servers/CashServer.h"
#include "tools/servers/GameServer.h"
#include "tools/servers/SeedFile.h"
#include "tools/servers/ServerDatabase.h"
#include "tools/servers/update/UpdateServer.h"

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace
{

// How long a request may take to come, and a client to take nothing of its
// answer.
constexpr int IoTimeoutMilliseconds = 5000;
// The longest request taken: far above the longest batch the game sends
// (a run's data).
constexpr std::size_t MaxRequestBytes = 1u << 20;

int Usage()
{
    std::fprintf(stderr,
                 "usage: gameserver [--address ADDRESS] [--port PORT] [--path PATH]"
                 " [--releases FOLDER [--release-port PORT]] [--mux-port PORT] [--mux-config FOLDER]"
                 " [--validation-port PORT] [--data FOLDER] [--seed FILE] [--version-hash HASH]...\n");
    return 2;
}

bool Port(const char* value, int& port)
{
    char* end = nullptr;
    const long number = std::strtol(value, &end, 10);
    if (*value == '\0' || *end != '\0' || number < 0 || number > 65535)
        return false;
    port = static_cast<int>(number);
    return true;
}

// Many clients at once, none of them able to hold the others up, and no
// request kept.
void ServePlayers(Fm3::LoopbackHttpServer& http)
{
    http.SetConcurrent(true);
    http.SetIoTimeout(IoTimeoutMilliseconds);
    http.SetMaxRequestSize(MaxRequestBytes);
    http.SetKeepRequests(false);
}

// Holds the data folder's lock file for as long as the program runs, so that
// a second server on the folder cannot write over the first's data; false
// (and the reason said) when another holds it or it cannot be made.
bool LockDataFolder(const std::string& folder)
{
    const std::string path = folder + "/gameserver.lock";
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file < 0)
    {
        std::fprintf(stderr, "gameserver: cannot open %s: %s\n", path.c_str(), std::strerror(errno));
        return false;
    }
    if (::flock(file, LOCK_EX | LOCK_NB) != 0)
    {
        std::fprintf(stderr, "gameserver: %s is in use by another game server\n", folder.c_str());
        ::close(file);
        return false;
    }
    // Left open: the lock goes with the process.
    return true;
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
    int muxPort = 8002;
    std::string muxConfig;
    int validationPort = -1;
    std::string dataFolder;
    std::string seed;
    std::vector<std::string> versionHashes;
    for (int i = 1; i < argc; ++i)
    {
        const char* option = argv[i];
        if (i + 1 >= argc)
            return Usage();
        const char* value = argv[++i];
        bool good = true;
        if (std::strcmp(option, "--address") == 0)
            address = value;
        else if (std::strcmp(option, "--port") == 0)
            good = Port(value, port);
        else if (std::strcmp(option, "--path") == 0 && value[0] == '/')
            path = value;
        else if (std::strcmp(option, "--releases") == 0 && value[0] != '\0')
            releases = value;
        else if (std::strcmp(option, "--release-port") == 0)
            good = Port(value, releasePort);
        else if (std::strcmp(option, "--mux-port") == 0)
            good = Port(value, muxPort);
        else if (std::strcmp(option, "--mux-config") == 0 && value[0] != '\0')
            muxConfig = value;
        else if (std::strcmp(option, "--validation-port") == 0)
            good = Port(value, validationPort);
        else if (std::strcmp(option, "--data") == 0 && value[0] != '\0')
            dataFolder = value;
        else if (std::strcmp(option, "--seed") == 0 && value[0] != '\0')
            seed = value;
        else if (std::strcmp(option, "--version-hash") == 0 && value[0] != '\0')
            versionHashes.push_back(value);
        else
            good = false;
        if (!good)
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
    Fm3::CashServer mux(Fm3::CashServer::MakePreamble());
    server.KeepRecords(false);
    mux.KeepRecords(false);
    // A game of the process before that still reconnects finds no session
    // of another player under its id.
    if (!mux.NumberSessionsAtRandom())
    {
        std::fprintf(stderr, "gameserver: no random numbers for the multiplexer's sessions\n");
        return 1;
    }
    ServePlayers(server.GetHttpServer());
    Fm3::ServerDatabase database;
    if (!dataFolder.empty())
    {
        std::error_code code;
        std::filesystem::create_directories(dataFolder, code);
        if (!code && !LockDataFolder(dataFolder))
            return 1;
        std::string error;
        if (code || !database.Open(dataFolder + "/gameserver.sqlite", error) || !server.UseDatabase(&database, error) ||
            !mux.GetPlatform().UseDatabase(&database, error))
        {
            std::fprintf(stderr, "gameserver: %s\n",
                         code ? ("cannot create " + dataFolder + ": " + code.message()).c_str() : error.c_str());
            return 1;
        }
    }
    if (!seed.empty())
    {
        std::string error;
        if (!Fm3::SeedFile::Load(seed, server, mux.GetPlatform(), error))
        {
            std::fprintf(stderr, "gameserver: %s\n", error.c_str());
            return 1;
        }
    }
    server.SetVersionHashes(versionHashes);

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
        ServePlayers(updateServer.GetHttpServer());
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

    // The multiplexer and cash platform; players registered with the game
    // server log in to cash games too, their cash account made at the first
    // login (with the platform's demo balance).
    mux.GetPlatform().SetAccountSource(
        [&server](const std::string& nick, Fm3::CashPlatform::Account& account)
        {
            const std::optional<Fm3::GameServer::Account> found = server.FindAccount(nick);
            if (found)
            {
                account.password = found->password;
                account.legacyPassword = found->passwordLegacy;
                account.locked = found->locked;
            }
            return found.has_value();
        });
    // The deposit link of the lobby opens the game server's deposit page.
    mux.GetPlatform().SetDepositPage("http://" + address + ":" + std::to_string(server.GetPort()) +
                                     Fm3::GameServer::DepositPage);
    mux.SetEndpoint(address, muxPort);
    // The qualifying validation is the operator's, as the cash validation.
    server.KeepValidationForTheOperator();
    if (validationPort >= 0)
        mux.SetOperatorEndpoint(address, validationPort,
                                [&server](const std::string& request, std::uint32_t)
                                { return server.OperatorAnswer(request); });
    else
        mux.GetPlatform().SetOperatorSessions([](Fm3::CashPlatform::Session) { return false; });
    if (!mux.Start())
    {
        std::fprintf(stderr, "gameserver: cannot listen on %s:%d\n", address.c_str(), muxPort);
        updateServer.Stop();
        server.Stop();
        return 1;
    }
    if (!muxConfig.empty() && !mux.WriteMuxConfig(muxConfig))
    {
        std::fprintf(stderr, "gameserver: cannot write %s/MuxConfig.xml\n", muxConfig.c_str());
        mux.Stop();
        updateServer.Stop();
        server.Stop();
        return 1;
    }
    if (validationPort >= 0)
        std::printf("validation on %s:%d\n", address.c_str(), mux.GetOperatorPort());
    std::printf("multiplexer on %s:%d\n", address.c_str(), mux.GetPort());
    std::fflush(stdout);
    int received = 0;
    sigwait(&endSignals, &received);
    mux.Stop();
    updateServer.Stop();
    server.Stop();
    return 0;
}
