#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace Fm3
{

// The IPv4 address of a host, looked up on a thread of its own, so that a
// name server the network leaves unanswered holds no caller; a dotted
// address is read at once. A lookup cannot be stopped: one whose object is
// destroyed before it ends goes on by itself and is forgotten. At most
// MaxInFlight lookups run at once, each on a thread; later ones wait for a
// thread to end its own. Without a thread to be had the lookup is made in
// the constructor.
class HostLookup
{
public:
    static constexpr int MaxInFlight = 4;

    // The lookup itself: true with the address (network byte order), else
    // false with the socket error.
    using Resolver = std::function<bool(const std::string& host, std::uint32_t& address, int& error)>;

    // Starts the lookup (with the system's resolver unless one is given).
    explicit HostLookup(const std::string& host, Resolver resolver = Resolver());
    ~HostLookup();

    HostLookup(const HostLookup&) = delete;
    HostLookup& operator=(const HostLookup&) = delete;

    // Whether the lookup has ended.
    bool IsDone() const;
    // Once it has ended: true with the address when the host was found,
    // else false with the socket error (HostNotFound, TryAgain).
    bool GetAddress(std::uint32_t& address, int& error) const;

private:
    struct Result;
    std::shared_ptr<Result> result;
};

} // namespace Fm3
