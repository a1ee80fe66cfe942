/*
 * Tells fresh connections apart by their first bytes without blocking on one of them. Accept puts
 * a socket in the waiting list, AddTo hands the list to the caller's poll, and Read gathers bytes
 * until they decide. A socket still in the list is closed here; once Read tells Session or Http it
 * has left the list, and closing it is up to the caller.
 */
#include "tools/servers/MuxFirstBytes.h"

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Fm3
{

void MuxFirstBytes::Accept(int listener)
{
    sockaddr_in address{};
    socklen_t length = sizeof address;
    // SOCK_NONBLOCK lets the recv in Read return at once when nothing is there; the socket is
    // still in that mode when it is handed on.
    const int socket =
        ::accept4(listener, reinterpret_cast<sockaddr*>(&address), &length, SOCK_CLOEXEC | SOCK_NONBLOCK);
    if (socket < 0)
        return;
    if (waiting.size() >= MaxConnections)
    {
        // Silent connections keep nobody out: the one that has waited
        // longest for its first bytes makes room.
        const auto oldest =
            std::min_element(waiting.begin(), waiting.end(),
                             [](const Waiting& a, const Waiting& b) { return a.since < b.since; });
        ::close(oldest->socket);
        waiting.erase(oldest);
    }
    waiting.push_back(Waiting{socket, ntohl(address.sin_addr.s_addr), Clock::now(), {}});
}

void MuxFirstBytes::AddTo(std::vector<pollfd>& entries) const
{
    for (const Waiting& connection : waiting)
        entries.push_back({connection.socket, POLLIN, 0});
}

MuxFirstBytes::Told MuxFirstBytes::Read(int socket, const std::string& preambleHex)
{
    auto connection =
        std::find_if(waiting.begin(), waiting.end(), [&](const Waiting& w) { return w.socket == socket; });
    if (connection == waiting.end())
        return {};
    char chunk[4096];
    const ssize_t got = ::recv(socket, chunk, sizeof chunk, 0);
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        return {};
    if (got <= 0)
    {
        ::close(socket);
        waiting.erase(connection);
        return {};
    }
    connection->bytes.append(chunk, static_cast<std::size_t>(got));
    // Copies, because erasing the connection below destroys its own bytes and peer.
    const std::string bytes = connection->bytes;
    const std::uint32_t peer = connection->peer;
    const std::size_t preambleLength = preambleHex.size() / 2;
    // The method alone tells a request, before a whole preamble's length is in. With a 9-byte
    // preamble, a first "PO" still waits for more.
    const bool http = bytes.compare(0, 4, "POST") == 0 || bytes.compare(0, 3, "GET") == 0;
    if (!http && bytes.size() < preambleLength)
        return {};
    std::string hex;
    static const char digits[] = "0123456789abcdef";
    for (std::size_t i = 0; i < preambleLength && i < bytes.size(); ++i)
    {
        hex += digits[static_cast<std::uint8_t>(bytes[i]) >> 4];
        hex += digits[static_cast<std::uint8_t>(bytes[i]) & 15];
    }
    // Whatever does not match the preamble is told as HTTP too. The digits made above are lower
    // case, so preambleHex must be as well.
    if (http || hex != preambleHex)
    {
        waiting.erase(connection);
        return Told{Told::Http, socket, peer, {}, bytes};
    }
    // The open line: up to and with " HTTP/1.1", and the "\r\n\r\n" after
    // it when it is not a reconnect.
    const std::string end = " HTTP/1.1";
    const std::size_t at = bytes.find(end, preambleLength);
    if (at == std::string::npos)
    {
        if (bytes.size() > preambleLength + MaxCommandLength)
        {
            ::close(socket);
            waiting.erase(connection);
        }
        return {};
    }
    std::size_t lineEnd = at + end.size();
    if (bytes.compare(preambleLength, 10, "reconnect&") != 0)
        lineEnd += 4;
    if (bytes.size() < lineEnd)
        return {};
    waiting.erase(connection);
    // Bytes read together with the line go along in rest, as the socket will not give them again.
    return Told{Told::Session, socket, peer, bytes.substr(preambleLength, lineEnd - preambleLength),
                bytes.substr(lineEnd)};
}

void MuxFirstBytes::Expire(Clock::time_point now)
{
    for (auto connection = waiting.begin(); connection != waiting.end();)
    {
        // Counted from the accept, which Read does not renew: bytes that trickle in buy no more
        // time.
        if (now - connection->since < std::chrono::milliseconds(FirstBytesMilliseconds))
        {
            ++connection;
            continue;
        }
        ::close(connection->socket);
        connection = waiting.erase(connection);
    }
}

void MuxFirstBytes::CloseAll()
{
    for (const Waiting& connection : waiting)
        ::close(connection.socket);
    // Keeps the destructor's CloseAll from closing the same descriptor numbers a second time.
    waiting.clear();
}

} // namespace Fm3
