#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <poll.h>
#include <string>
#include <vector>

namespace Fm3
{

// The connections a loopback multiplexer server has accepted and not told
// apart yet: their first bytes are read as they come, without blocking, so
// that a silent connection keeps nobody waiting, and tell a session's open
// or reconnect line (after the preamble) from an HTTP request. A connection
// has FirstBytesMilliseconds to send them; when every place is taken, the
// one that has waited longest is closed for the new one.
class MuxFirstBytes
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr std::size_t MaxConnections = 64;
    static constexpr int FirstBytesMilliseconds = 2000;
    static constexpr std::size_t MaxCommandLength = 4096;

    // What the first bytes of a connection told.
    struct Told
    {
        enum Kind
        {
            // Not yet, or the connection was closed.
            Nothing,
            // The line up to and with " HTTP/1.1" (and the "\r\n\r\n" after
            // it when it is not a reconnect), and the bytes after it.
            Session,
            // An HTTP request, the bytes read of it in rest.
            Http,
        };
        Kind kind = Nothing;
        int socket = -1;
        std::uint32_t peer = 0;
        std::string line;
        std::string rest;
    };

    MuxFirstBytes() = default;
    ~MuxFirstBytes() { CloseAll(); }
    MuxFirstBytes(const MuxFirstBytes&) = delete;
    MuxFirstBytes& operator=(const MuxFirstBytes&) = delete;

    // Accepts the next connection of the listening socket.
    void Accept(int listener);
    // The connections to poll for their bytes.
    void AddTo(std::vector<pollfd>& entries) const;
    // Reads once what came on the connection; once its first bytes tell
    // (with the server's preamble, as hex digits), it is handed on.
    Told Read(int socket, const std::string& preambleHex);
    // Closes the connections past their time.
    void Expire(Clock::time_point now);
    void CloseAll();

private:
    struct Waiting
    {
        int socket = -1;
        std::uint32_t peer = 0;
        Clock::time_point since;
        std::string bytes;
    };

    std::vector<Waiting> waiting;
};

} // namespace Fm3
