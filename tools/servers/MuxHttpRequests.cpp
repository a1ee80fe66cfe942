/*
 * Gives each accepted socket a worker thread that reads, answers and closes it. Start notes the
 * socket in a locked map before the worker begins, and the worker takes it out once reading is
 * over. Until then the map lets a newcomer push out the oldest reader. A socket leaves the map
 * before it is closed, so a descriptor found there is still open.
 */
#include "tools/servers/MuxHttpRequests.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

// Clamped at 0 because poll takes a negative timeout as waiting without end.
int Remaining(std::chrono::steady_clock::time_point deadline)
{
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now())
            .count();
    return left > 0 ? static_cast<int>(left) : 0;
}

} // namespace

void MuxHttpRequests::Start(int socket, std::uint32_t peer, const std::string& start)
{
    if (!workers.WaitForRoom(0))
    {
        // Every place is taken: the request that has been read longest
        // without coming whole makes room (its thread ends at once).
        bool ending = false;
        {
            std::lock_guard<std::mutex> guard(lock);
            const auto oldest =
                std::min_element(reading.begin(), reading.end(),
                                 [](const auto& a, const auto& b) { return a.second < b.second; });
            if (oldest != reading.end())
            {
                ::shutdown(oldest->first, SHUT_RDWR);
                // The thread in Serve still owns the socket and closes it; the shutdown just ends
                // its read. With the entry gone, the next newcomer cannot pick the same request
                // again.
                reading.erase(oldest);
                ending = true;
            }
        }
        if (!ending || !workers.WaitForRoom(IoMilliseconds / 5))
        {
            ::close(socket);
            return;
        }
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        // Noted before the worker starts, since Serve erases the entry: noted afterwards, it could
        // outlive a quick request and name a closed descriptor.
        reading[socket] = Clock::now();
    }
    if (!workers.Start([this, socket, peer, start] { Serve(socket, peer, start); }))
    {
        std::lock_guard<std::mutex> guard(lock);
        reading.erase(socket);
        ::close(socket);
    }
}

void MuxHttpRequests::Serve(int socket, std::uint32_t peer, std::string request)
{
    // One deadline for the entire read, so a client that trickles bytes gains no time.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(IoMilliseconds);
    std::size_t wanted = std::string::npos;
    bool tooLong = false;
    for (;;)
    {
        const std::size_t headerEnd = request.find("\r\n\r\n");
        if (wanted == std::string::npos && headerEnd != std::string::npos)
        {
            const std::size_t field = request.find("Content-Length: ");
            const std::size_t length = field != std::string::npos && field < headerEnd
                                           ? std::strtoul(request.c_str() + field + 16, nullptr, 10)
                                           : 0;
            tooLong = length > MaxRequest;
            // With the blank line found at 60 and a body of 10 bytes, wanted is 74.
            wanted = headerEnd + 4 + (tooLong ? 0 : length);
        }
        // Also bounds a request whose headers do not end; the 4096 leaves room for headers beside
        // a full body.
        tooLong = tooLong || request.size() > MaxRequest + 4096;
        if (tooLong || (wanted != std::string::npos && request.size() >= wanted))
            break;
        pollfd entry{socket, POLLIN, 0};
        char chunk[4096];
        if (::poll(&entry, 1, Remaining(deadline)) != 1)
            break;
        const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
        if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            continue;
        if (got <= 0)
            break;
        request.append(chunk, static_cast<std::size_t>(got));
    }
    {
        // Whole (or given up): no longer one to make room.
        std::lock_guard<std::mutex> guard(lock);
        reading.erase(socket);
    }
    // Stays empty when the read stopped short, and the socket is then closed unanswered.
    std::string answer;
    if (tooLong)
        answer = "HTTP/1.0 413 Request Entity Too Large\r\nContent-Length: 0\r\n\r\n";
    else if (responder && wanted != std::string::npos && request.size() >= wanted)
        answer = responder(request, peer);
    const Clock::time_point sendDeadline = Clock::now() + std::chrono::milliseconds(IoMilliseconds);
    std::size_t done = 0;
    while (done < answer.size())
    {
        // May take just a part of the answer; done marks where the next call goes on.
        const ssize_t sent = ::send(socket, answer.data() + done, answer.size() - done, MSG_NOSIGNAL);
        if (sent > 0)
        {
            done += static_cast<std::size_t>(sent);
            continue;
        }
        pollfd entry{socket, POLLOUT, 0};
        if ((sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) ||
            ::poll(&entry, 1, Remaining(sendDeadline)) != 1)
            break;
    }
    ::close(socket);
}

} // namespace Fm3
