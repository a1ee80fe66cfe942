/*
 * Serves scripted HTTP answers: one thread accepts connections, picks a script for each by order
 * of arrival and runs its steps there or on a worker thread. Start opens the listener and launches
 * Serve; RunScript and RunSteps then work through the steps with ReadRequest, SendAll and Wait,
 * which wait in short slices or on a condition variable so that a stop or the time limit is
 * noticed. One mutex guards the request records, the connection count and the map of connections
 * still reading. Scripts and settings are read without it, so they must be in place before Start.
 */
#include "tools/servers/LoopbackHttpServer.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

// How often waiting loops look at the stop flag.
constexpr int PollMilliseconds = 20;

using Clock = std::chrono::steady_clock;

void SetNonBlocking(int socket)
{
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags >= 0)
        ::fcntl(socket, F_SETFL, flags | O_NONBLOCK);
}

// The body length a request header announces, 0 without one.
std::size_t AnnouncedLength(const std::string& header)
{
    const std::string name = "Content-Length: ";
    const std::size_t at = header.find(name);
    if (at == std::string::npos)
        return 0;
    // strtoul stops at the carriage return behind the digits and gives 0 when there are no digits.
    return static_cast<std::size_t>(std::strtoul(header.c_str() + at + name.size(), nullptr, 10));
}

} // namespace

LoopbackHttpServer::Script LoopbackHttpServer::Answer(std::string answer)
{
    return Script{Step::ReadRequest(), Step::Send(std::move(answer)), Step::Close()};
}

std::string LoopbackHttpServer::MakeAnswer(const std::string& body, const std::string& status, bool withLength)
{
    std::string answer = "HTTP/1.0 " + status + "\r\n";
    // Without this line a client can tell the end of the body only by the connection closing.
    if (withLength)
        answer += "Content-Length: " + std::to_string(body.size()) + "\r\n";
    return answer + "\r\n" + body;
}

LoopbackHttpServer::LoopbackHttpServer(int timeLimitMilliseconds) : timeLimit(timeLimitMilliseconds)
{
}

LoopbackHttpServer::~LoopbackHttpServer()
{
    // Destroying a std::thread that is still joinable would end the program, so the join in Stop
    // has to come first.
    Stop();
}

void LoopbackHttpServer::SetEndpoint(std::string address, int listenPort)
{
    listenAddress = std::move(address);
    port = listenPort;
}

void LoopbackHttpServer::AddScript(Script script)
{
    scripts.push_back(std::move(script));
}

bool LoopbackHttpServer::Listen(int backlog)
{
    listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0)
        return false;
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    if (port != 0)
    {
        // A fixed port is taken again at once after a restart.
        const int reuse = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    }
    socklen_t length = sizeof address;
    // The cast above keeps only the low 16 bits, so 70000 would turn into 4464; the range test
    // stands first in the chain so that such a port is never bound.
    if (port < 0 || port > 65535 || ::inet_pton(AF_INET, listenAddress.c_str(), &address.sin_addr) != 1 ||
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, backlog) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0)
    {
        ::close(listener);
        listener = -1;
        return false;
    }
    // For port 0 this is where the number the system chose becomes known to GetPort.
    port = ntohs(address.sin_port);
    return true;
}

bool LoopbackHttpServer::Start()
{
    if (listener >= 0 || !Listen(16))
        return false;
    // A connection reported by poll can be gone before it is accepted; a blocking accept would
    // then hold the thread and keep Stop waiting.
    SetNonBlocking(listener);
    // Set before the thread exists, since Serve and the workers read it without the lock. The
    // largest time point stands for no limit, so comparisons need no special case.
    deadline = timeLimit > 0 ? Clock::now() + std::chrono::milliseconds(timeLimit) : Clock::time_point::max();
    server = std::thread(&LoopbackHttpServer::Serve, this);
    return true;
}

bool LoopbackHttpServer::StartUnreachable()
{
    // With a backlog of 0 one connection that nobody accepts fills the
    // queue; the system then drops the opening packets of every further one.
    if (listener >= 0 || !Listen(0))
        return false;
    filler = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    // The system completes the handshake by itself, so this connect returns although nothing here
    // accepts it.
    if (filler < 0 || ::connect(filler, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0)
    {
        Stop();
        return false;
    }
    return true;
}

void LoopbackHttpServer::Stop()
{
    {
        // The flag changes under the lock so that a thread in Wait cannot test it, miss the
        // notification and then sleep on.
        std::lock_guard<std::mutex> guard(lock);
        stopping.store(true);
    }
    changed.notify_all();
    // The serving thread goes first because it is the one that starts workers; after it no new one
    // can appear. The listener is closed only once nothing polls it any more.
    if (server.joinable())
        server.join();
    workers.JoinAll();
    if (listener >= 0)
        ::close(listener);
    if (filler >= 0)
        ::close(filler);
    // With both at -1 a second Stop, such as the destructor's after an explicit one, closes
    // nothing twice.
    listener = -1;
    filler = -1;
}

int LoopbackHttpServer::GetConnectionCount()
{
    std::lock_guard<std::mutex> guard(lock);
    return connections;
}

std::vector<std::string> LoopbackHttpServer::GetRequests()
{
    std::lock_guard<std::mutex> guard(lock);
    return requests;
}

bool LoopbackHttpServer::WaitForRequests(int count, int timeoutMilliseconds)
{
    std::unique_lock<std::mutex> guard(lock);
    // Tests the counter and not the size of the list, which stays empty when requests are not
    // kept.
    return changed.wait_for(guard, std::chrono::milliseconds(timeoutMilliseconds),
                            [&] { return requestCount >= count; });
}

void LoopbackHttpServer::Serve()
{
    while (!Stopping())
    {
        pollfd entry{listener, POLLIN, 0};
        // Both a timeout (0) and an error (below 0) lead back to the loop condition, so a stop is
        // seen within about 20 ms.
        if (::poll(&entry, 1, PollMilliseconds) <= 0)
            continue;
        const int connection = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (connection < 0)
            continue;
        int index;
        {
            std::lock_guard<std::mutex> guard(lock);
            index = connections++;
        }
        changed.notify_all();
        if (scripts.empty())
        {
            ::close(connection);
            continue;
        }
        // With two scripts, connections 0, 1, 2 and 3 get scripts 0, 1, 1 and 1. Workers keep this
        // reference, so the vector must not change while the server runs.
        const Script& script = scripts[static_cast<std::size_t>(index) < scripts.size()
                                           ? static_cast<std::size_t>(index)
                                           : scripts.size() - 1];
        if (!concurrentConnections)
        {
            RunScript(connection, script);
            continue;
        }
        // Every place taken: the connection that has gone longest without a
        // whole request makes room (its thread ends once its socket is shut).
        if (!workers.WaitForRoom(0))
        {
            bool ending = false;
            {
                // Finish removes an entry under this same lock before it closes the socket, so a
                // descriptor found in the map is still open and still belongs to that connection.
                std::lock_guard<std::mutex> guard(lock);
                const auto oldest = std::min_element(reading.begin(), reading.end(), [](const auto& a, const auto& b)
                                                     { return a.second < b.second; });
                if (oldest != reading.end())
                {
                    ::shutdown(oldest->first, SHUT_RDWR);
                    // The entry goes at once so that the next newcomer does not pick the same
                    // connection again. The socket was only shut, not closed: its worker still
                    // uses the descriptor and closes it in Finish.
                    reading.erase(oldest);
                    ending = true;
                }
            }
            if (!ending || !workers.WaitForRoom(2000))
            {
                ::close(connection);
                continue;
            }
        }
        {
            std::lock_guard<std::mutex> guard(lock);
            // Entered before the worker starts; otherwise the worker could erase the entry first
            // and leave a stale one behind.
            reading[connection] = Clock::now();
        }
        // Without a thread nobody else would close the connection or take its entry out of the
        // map.
        if (!workers.Start([this, connection, &script] { RunScript(connection, script); }))
            Finish(connection);
    }
    stopping.store(true);
}

void LoopbackHttpServer::RunScript(int connection, const Script& script)
{
    // False means the steps have closed the connection already. A second close could hit a new
    // connection that was given the same descriptor number.
    if (RunSteps(connection, script))
        Finish(connection);
}

bool LoopbackHttpServer::RunSteps(int connection, const Script& script)
{
    for (const Step& step : script)
    {
        switch (step.kind)
        {
            case Step::Kind::ReadRequest:
                if (!ReadRequest(connection))
                {
                    Finish(connection);
                    return false;
                }
                break;
            case Step::Kind::Send:
                if (!SendAll(connection, step.bytes))
                {
                    Finish(connection);
                    return false;
                }
                break;
            case Step::Kind::Pause:
                // The result is not looked at: after a stop the script goes on, and later reads
                // and sends give up as soon as they would have to wait.
                Wait(step.milliseconds);
                break;
            case Step::Kind::Reset:
            {
                // Lingering switched on with a time of 0 makes close drop unsent data and send a
                // reset in place of the normal end.
                const linger abort{1, 0};
                ::setsockopt(connection, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
                Finish(connection);
                return false;
            }
            case Step::Kind::StaySilent:
                while (Wait(PollMilliseconds))
                {
                }
                break;
            case Step::Kind::Close:
                Finish(connection);
                return false;
            case Step::Kind::SendEndless:
            {
                const std::string blanks(4096, ' ');
                // An empty piece would count as sent at once, and the loop below would spin
                // without sending a byte.
                const std::string& piece = step.bytes.empty() ? blanks : step.bytes;
                // Only pieces sent whole are counted; the part of a last, broken off piece is not.
                while (SendAll(connection, piece))
                    endlessBytesSent += static_cast<long long>(piece.size());
                Finish(connection);
                return false;
            }
            case Step::Kind::Respond:
            {
                std::string request;
                if (!ReadRequest(connection, &request))
                {
                    Finish(connection);
                    return false;
                }
                if (planner)
                {
                    // When the planned steps leave the connection open, the outer script goes on
                    // behind this Respond step; when they closed it, there is nothing left to
                    // finish.
                    if (!RunSteps(connection, planner(request)))
                        return false;
                    break;
                }
                const std::string answer = responder ? responder(request) : std::string();
                if (!answer.empty() && !SendAll(connection, answer))
                {
                    Finish(connection);
                    return false;
                }
                break;
            }
        }
    }
    return true;
}

bool LoopbackHttpServer::ReadRequest(int connection, std::string* whole)
{
    std::string request;
    std::size_t wanted = 0; // the whole request, once its header is complete
    bool tooLong = false;
    // One limit for the whole request, not renewed by each piece as in SendAll, so a client that
    // trickles bytes is cut off as well.
    const Clock::time_point until =
        ioTimeout > 0 ? Clock::now() + std::chrono::milliseconds(ioTimeout) : Clock::time_point::max();
    char buffer[65536];
    while (wanted == 0 || request.size() < wanted)
    {
        const ssize_t read = ::recv(connection, buffer, sizeof buffer, 0);
        if (read > 0)
        {
            request.append(buffer, static_cast<std::size_t>(read));
            const std::size_t headerEnd = request.find("\r\n\r\n");
            if (wanted == 0 && headerEnd != std::string::npos)
            {
                // Only the header is searched, so the same words inside a body do not count. With
                // the blank line found at 34 and 5 announced, wanted becomes 34 + 4 + 5 = 43.
                const std::size_t body = AnnouncedLength(request.substr(0, headerEnd + 2));
                // The header is compared first so that the subtraction cannot wrap, and no sum is
                // formed that a huge announced length could overflow. With a limit of 100 and a
                // header of 38 bytes, a body of 62 passes and one of 63 is refused.
                tooLong = maxRequest > 0 && (headerEnd + 4 > maxRequest || body > maxRequest - headerEnd - 4);
                wanted = headerEnd + 4 + (tooLong ? 0 : body);
            }
            // Catches a header that passes the limit before its empty line has come.
            tooLong = tooLong || (maxRequest > 0 && wanted == 0 && request.size() > maxRequest);
            if (tooLong)
                break;
            continue;
        }
        // 0 means the client closed its side; the two error codes only mean that nothing has
        // arrived yet.
        if (read == 0 || (errno != EAGAIN && errno != EWOULDBLOCK))
            break;
        pollfd entry{connection, POLLIN, 0};
        ::poll(&entry, 1, PollMilliseconds);
        if (Stopping() || Clock::now() >= until)
            break;
    }
    if (tooLong)
    {
        // Refused unread: of what came only the header is kept.
        const std::size_t headerEnd = request.find("\r\n\r\n");
        request.resize(headerEnd != std::string::npos ? headerEnd + 4 : std::min(request.size(), maxRequest));
        SendAll(connection, MakeAnswer("", "413 Request Entity Too Large"));
    }
    const bool complete = !tooLong && wanted != 0 && request.size() >= wanted;
    {
        std::lock_guard<std::mutex> guard(lock);
        // Broken off and refused requests count too: a client that closes without sending anything
        // adds an empty entry.
        ++requestCount;
        if (keepRequests)
            requests.push_back(request);
        // A whole request came: it is no longer the one to make room.
        if (complete)
            reading.erase(connection);
    }
    changed.notify_all();
    if (whole)
        *whole = request;
    return complete;
}

void LoopbackHttpServer::Finish(int connection)
{
    {
        std::lock_guard<std::mutex> guard(lock);
        // Must come before the close: afterwards the next accepted connection may get the same
        // number, and its entry would be erased instead.
        reading.erase(connection);
    }
    ::close(connection);
}

bool LoopbackHttpServer::SendAll(int connection, const std::string& bytes)
{
    // A client that takes nothing for the time is given up; one that reads,
    // however slowly, gets the whole answer.
    const auto limit = [this]
    { return ioTimeout > 0 ? Clock::now() + std::chrono::milliseconds(ioTimeout) : Clock::time_point::max(); };
    std::size_t sent = 0;
    Clock::time_point until = limit();
    while (sent < bytes.size())
    {
        // MSG_NOSIGNAL turns a send to a closed connection into an error; otherwise SIGPIPE could
        // end the process.
        const ssize_t result = ::send(connection, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (result > 0)
        {
            sent += static_cast<std::size_t>(result);
            until = limit();
            continue;
        }
        if (result < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false;
        pollfd entry{connection, POLLOUT, 0};
        ::poll(&entry, 1, PollMilliseconds);
        // Looked at only when the socket takes no more, so a short answer still goes out whole
        // during a stop.
        if (Stopping() || Clock::now() >= until)
            return false;
    }
    return true;
}

bool LoopbackHttpServer::Wait(int milliseconds)
{
    // A pause of 60000 in a server limited to 30000 ends with the server's time, not its own.
    const Clock::time_point until = std::min(Clock::now() + std::chrono::milliseconds(milliseconds), deadline);
    {
        std::unique_lock<std::mutex> guard(lock);
        // The condition variable also signals new connections and requests; the predicate sends
        // the wait back to sleep after those.
        changed.wait_until(guard, until, [&] { return stopping.load(); });
    }
    return !Stopping();
}

bool LoopbackHttpServer::Stopping()
{
    return stopping.load() || Clock::now() >= deadline;
}

} // namespace Fm3
