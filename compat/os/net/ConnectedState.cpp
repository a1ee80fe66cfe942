/*
 * Walks the interface list until one is up and not a loopback. Only interface flags are read, so a
 * network without a route to the Internet also counts as connected.
 */
#include "compat/os/net/ConnectedState.h"

#include <ifaddrs.h>
#include <net/if.h>

namespace Fm3
{

bool GetInternetConnectedState(std::uint32_t& flags)
{
    flags = 0;
    ifaddrs* interfaces = nullptr;
    if (::getifaddrs(&interfaces) != 0)
        return false;
    bool connected = false;
    for (const ifaddrs* entry = interfaces; entry && !connected; entry = entry->ifa_next)
        connected = (entry->ifa_flags & IFF_UP) != 0 && (entry->ifa_flags & IFF_LOOPBACK) == 0;
    ::freeifaddrs(interfaces);
    if (connected)
        flags = ConnectedStateLan;
    return connected;
}

} // namespace Fm3
