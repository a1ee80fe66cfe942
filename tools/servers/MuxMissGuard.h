#pragma once

#include "tools/servers/MuxSession.h"

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

namespace Fm3
{

// Keeps a client from guessing multiplexer sessions, and costs no player
// his requests: a request that names a live session is served whatever its
// address did, and only the requests that miss are counted, by address
// (IPv4, host order; every player of a loopback server shares one). An
// address with MaxMisses of them within Window has its next misses refused
// unanswered until ShutOut has passed. A request that names a session the
// server ended within EndedMemory is its owner's late one, not a guess: it
// is answered as a miss and not counted. Thread-safe.
class MuxMissGuard
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int MaxMisses = 16;
    static constexpr std::chrono::seconds Window{10};
    static constexpr std::chrono::seconds ShutOut{30};
    // At most this many addresses are kept; the one missed longest ago goes.
    static constexpr std::size_t MaxAddresses = 4096;
    // How long, and how many at most, the ids of ended sessions are known.
    static constexpr std::chrono::minutes EndedMemory{10};
    static constexpr std::size_t MaxEnded = 4096;

    // A request of the address named the id, which no live session has (or
    // a session whose key its packet does not have): whether it is answered
    // (as a miss) rather than refused unanswered.
    bool Missed(std::uint32_t address, MuxSessionId id, Clock::time_point now = Clock::now());
    // The session of the id ended.
    void Ended(MuxSessionId id, Clock::time_point now = Clock::now());

private:
    struct Entry
    {
        int misses = 0;
        Clock::time_point since;
        Clock::time_point shutUntil;
    };

    std::mutex lock;
    std::map<std::uint32_t, Entry> entries;
    // The ended sessions' ids with when they ended, oldest first.
    std::deque<std::pair<MuxSessionId, Clock::time_point>> endedOrder;
    std::unordered_map<MuxSessionId, Clock::time_point> ended;
};

} // namespace Fm3
