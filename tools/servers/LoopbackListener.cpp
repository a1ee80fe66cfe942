#include "tools/servers/LoopbackListener.h"

#include <arpa/inet.h>
#include <cstdint>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Fm3
{

bool LoopbackListener::Open(const std::string& address, int requestedPort, int backlog)
{
    Close();
    socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (socket < 0)
        return false;
    sockaddr_in bound{};
    bound.sin_family = AF_INET;
    bound.sin_port = htons(static_cast<std::uint16_t>(requestedPort));
    // Also on a port of the system's choice: the connections it accepts
    // inherit the flag, so that a restart can listen on the port again
    // while they close.
    const int reuse = 1;
    ::setsockopt(socket, SOL_SOCKET, SO_REUSEADDR, &reuse, sizeof reuse);
    socklen_t length = sizeof bound;
    if (requestedPort < 0 || requestedPort > 65535 || ::inet_pton(AF_INET, address.c_str(), &bound.sin_addr) != 1 ||
        ::bind(socket, reinterpret_cast<sockaddr*>(&bound), sizeof bound) != 0 || ::listen(socket, backlog) != 0 ||
        ::getsockname(socket, reinterpret_cast<sockaddr*>(&bound), &length) != 0)
    {
        Close();
        return false;
    }
    port = ntohs(bound.sin_port);
    return true;
}

void LoopbackListener::Close()
{
    if (socket >= 0)
        ::close(socket);
    socket = -1;
}

} // namespace Fm3
