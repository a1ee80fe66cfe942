#pragma once

#include <cstdint>

namespace Fm3
{

// The connection type flag of a network reached over a local area network.
constexpr std::uint32_t ConnectedStateLan = 2;

// Whether the machine has a network: true with flags ConnectedStateLan when
// an interface other than the loopback is up, else false with flags 0.
bool GetInternetConnectedState(std::uint32_t& flags);

} // namespace Fm3
