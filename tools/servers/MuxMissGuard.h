#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <map>
#include <mutex>

namespace Fm3
{

// Keeps a client from guessing multiplexer sessions: the requests of one
// address (IPv4, host order) that name no session of theirs (an unknown id,
// or a packet that does not decrypt with the session's key) are counted,
// and an address with MaxMisses of them within Window may name no session
// at all for ShutOut (its requests are dropped unanswered; it may still
// open sessions of its own). Thread-safe.
class MuxMissGuard
{
public:
    using Clock = std::chrono::steady_clock;

    static constexpr int MaxMisses = 16;
    static constexpr std::chrono::seconds Window{10};
    static constexpr std::chrono::seconds ShutOut{30};
    // At most this many addresses are kept; the one missed longest ago goes.
    static constexpr std::size_t MaxAddresses = 4096;

    // Whether a request of the address may name a session now.
    bool Allows(std::uint32_t address, Clock::time_point now = Clock::now());
    // A request of the address named no session of its own.
    void Missed(std::uint32_t address, Clock::time_point now = Clock::now());

private:
    struct Entry
    {
        int misses = 0;
        Clock::time_point since;
        Clock::time_point shutUntil;
    };

    std::mutex lock;
    std::map<std::uint32_t, Entry> entries;
};

} // namespace Fm3
