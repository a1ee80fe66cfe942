/*
 * Tries a connection to each configured server on a worker thread and turns the outcomes into
 * states that callers poll. Update counts down to the next try, starts it and collects it in a
 * later call, while Report feeds in what other requests learnt. A worker touches only its own
 * copies, the shared atomic outcome and the abandon flag; states and timers have no lock, so the
 * methods must be called from one thread.
 */
#include "game/app/online/ServerWatch.h"

#include "compat/os/net/Sockets.h"
#include "engine/foundation/log/Log.h"

#include <cstdint>

// An empty function falls back to ConnectProbe: calling an empty std::function throws, and an
// exception leaving a worker thread ends the program.
ServerWatch::ServerWatch(Probe probe) : probe(probe ? std::move(probe) : Probe(&ServerWatch::ConnectProbe))
{
}

ServerWatch::~ServerWatch()
{
    // Set before the first join, so that both probes can give up together rather than one after
    // the other.
    abandon = true;
    for (Watched& w : watched)
    {
        if (w.worker.joinable())
            w.worker.join();
    }
}

void ServerWatch::SetProbe(Probe newProbe)
{
    // A dropped try leaves due at or below 0, so the next Update starts one with the new probe.
    for (Watched& w : watched)
        Finish(w, true);
    probe = newProbe ? std::move(newProbe) : Probe(&ServerWatch::ConnectProbe);
}

void ServerWatch::SetEndpoint(Server server, const std::string& host, int port)
{
    Watched& w = watched[static_cast<int>(server)];
    if (w.host == host && w.port == port && w.state != State::NoAddress)
        return;
    // A try under way is for the old endpoint: its outcome is dropped.
    Finish(w, true);
    w.host = host;
    w.port = port;
    w.due = 0.0;
    Set(w, host.empty() || port < 1 || port > 65535 ? State::NoAddress : State::Unknown);
}

void ServerWatch::Update(double frameTime)
{
    for (Watched& w : watched)
    {
        if (w.state == State::NoAddress)
            continue;
        if (w.outcome)
        {
            Finish(w, false);
            continue;
        }
        w.due -= frameTime;
        if (w.due <= 0.0)
            Start(w);
    }
}

void ServerWatch::Report(Server server, bool answered)
{
    Watched& w = watched[static_cast<int>(server)];
    if (w.state == State::NoAddress)
        return;
    Set(w, answered ? State::Answers : State::Silent);
    // While a try is under way due is left alone, because Finish sets it once the outcome is in.
    if (!w.outcome)
        w.due = answered ? AnsweringRecheck : SilentRetry;
}

ServerWatch::State ServerWatch::GetState(Server server) const
{
    return watched[static_cast<int>(server)].state;
}

bool ServerWatch::IsUnreachable(Server server) const
{
    const State state = GetState(server);
    return state == State::NoAddress || state == State::Silent;
}

void ServerWatch::Start(Watched& w)
{
    auto outcome = std::make_shared<std::atomic<int>>(-1);
    w.outcome = outcome;
    w.worker = std::thread([outcome, host = w.host, port = w.port, tryOnce = probe, this]()
                           { outcome->store(tryOnce(host, port, abandon) ? 1 : 0); });
}

void ServerWatch::Finish(Watched& w, bool wait)
{
    if (!w.outcome)
        return;
    // -1 means still running; storing 0 or 1 is the worker's last step, so the join below hardly
    // waits.
    const int outcome = w.outcome->load();
    if (outcome < 0 && !wait)
        return;
    if (w.worker.joinable())
        w.worker.join();
    w.outcome.reset();
    if (wait)
        return;
    // Logged only when answering starts or stops: a first failure, from Unknown to Silent, writes
    // nothing.
    const bool answers = outcome == 1;
    if (answers != (w.state == State::Answers))
        Fm3::Log::Info("server %s:%d %s", w.host.c_str(), w.port, answers ? "answers" : "does not answer");
    Set(w, answers ? State::Answers : State::Silent);
    w.due = answers ? AnsweringRecheck : SilentRetry;
}

void ServerWatch::Set(Watched& w, State state)
{
    if (w.state == state)
        return;
    w.state = state;
    ++changes;
}

bool ServerWatch::ConnectProbe(const std::string& host, int port, const std::atomic<bool>& abandon)
{
    std::uint32_t address = 0;
    int error = 0;
    if (!Fm3::LookUpHostAddress(host.c_str(), address, error))
        return false;
    if (Fm3::StartSockets(1) != 0)
        return false;
    bool made = false;
    const Fm3::SocketHandle socket = Fm3::OpenStreamSocket();
    if (socket != Fm3::InvalidSocket)
    {
        made = Fm3::ConnectSocket(socket, address, port, &abandon, ConnectTimeoutMilliseconds) == 0;
        Fm3::CloseSocket(socket);
    }
    Fm3::CleanupSockets();
    return made;
}
