#pragma once

#include "tools/servers/WorkerThreads.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>

namespace Fm3
{

// The HTTP requests that come to a loopback multiplexer server's port, each
// read whole, answered by the responder and closed on a thread of its own,
// at most MaxRequests at once: when every place is taken, the request read
// longest without coming whole makes room. Each request and answer has
// IoMilliseconds; a body longer than MaxRequest is answered 413. Started
// and joined by the serving thread alone.
class MuxHttpRequests
{
public:
    // The whole HTTP answer to one whole request from the peer address
    // (IPv4, host order); empty for none.
    using Responder = std::function<std::string(const std::string& request, std::uint32_t peer)>;

    static constexpr std::size_t MaxRequests = 64;
    static constexpr int IoMilliseconds = 5000;
    // The longest HTTP body taken: a packet of the longest frame, six-bit
    // encoded, with its command.
    static constexpr std::size_t MaxRequest = 128 * 1024;

    // Before the first request.
    void SetResponder(Responder answer) { responder = std::move(answer); }
    // Serves the request of the socket, its first bytes read.
    void Start(int socket, std::uint32_t peer, const std::string& start);
    void JoinFinished() { workers.JoinFinished(); }
    void JoinAll() { workers.JoinAll(); }

private:
    using Clock = std::chrono::steady_clock;

    void Serve(int socket, std::uint32_t peer, std::string request);

    Responder responder;
    WorkerThreads workers{MaxRequests};
    // The requests still being read with when they were accepted (shared
    // with their threads under the lock).
    std::mutex lock;
    std::map<int, Clock::time_point> reading;
};

} // namespace Fm3
