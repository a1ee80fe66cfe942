#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

// Whether the servers that the online roads of the menus need answer: the
// game server (qualifying, tournaments, race videos, accounts) and the
// multiplexer (the cash game). A connection to each is tried in the
// background, at once, again every few seconds while one stays silent and now
// and then while it answers; what the menus' own requests learn counts too.
// The menus disable a road whose server the watch knows to be unreachable
// and enable it again once the server answers.
class ServerWatch
{
public:
    enum class Server
    {
        Game = 0,
        Mux = 1,
    };
    enum class State
    {
        // No endpoint is set up: the game has nothing to ask.
        NoAddress,
        // Not tried yet.
        Unknown,
        Answers,
        Silent,
    };

    // Tries one connection to host:port and says whether it was made; runs
    // on a thread of its own and gives up soon once abandon turns true.
    using Probe = std::function<bool(const std::string& host, int port, const std::atomic<bool>& abandon)>;

    // Seconds between tries while a server is silent, and while it answers.
    static constexpr double SilentRetry = 5.0;
    static constexpr double AnsweringRecheck = 30.0;
    // The time a connection may take before the server counts as silent.
    static constexpr int ConnectTimeoutMilliseconds = 3000;

    // The probe connects over TCP unless the caller gives another.
    explicit ServerWatch(Probe probe = Probe());
    // Abandons the tries under way and waits for their threads.
    ~ServerWatch();
    ServerWatch(const ServerWatch&) = delete;
    ServerWatch& operator=(const ServerWatch&) = delete;

    // The probe from now on; a try under way is waited for and dropped.
    void SetProbe(Probe newProbe);
    // The endpoint of a server; an empty host or a port outside 1..65535 is
    // none. A changed endpoint is tried anew.
    void SetEndpoint(Server server, const std::string& host, int port);
    // Starts the tries that are due and takes the outcome of finished ones.
    void Update(double frameTime);
    // What a request to the server learnt: it answered, or it gave up.
    void Report(Server server, bool answered);

    State GetState(Server server) const;
    // No endpoint, or silent at the last try.
    bool IsUnreachable(Server server) const;
    // Counts every change of a state, so that a page sees when to look again.
    int GetChanges() const { return changes; }

    // The TCP probe: the host looked up and connected to within the timeout.
    static bool ConnectProbe(const std::string& host, int port, const std::atomic<bool>& abandon);

private:
    struct Watched
    {
        std::string host;
        int port = 0;
        State state = State::NoAddress;
        // Seconds until the next try.
        double due = 0.0;
        // The try under way: its thread and its outcome (-1 while running,
        // 0 silent, 1 answers).
        std::thread worker;
        std::shared_ptr<std::atomic<int>> outcome;
    };

    void Start(Watched& watched);
    void Finish(Watched& watched, bool wait);
    void Set(Watched& watched, State state);

    Probe probe;
    std::atomic<bool> abandon{false};
    Watched watched[2];
    int changes = 0;
};
