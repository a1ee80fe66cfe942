#pragma once

#include <string>

namespace Fm3
{

// A listening TCP socket on an IPv4 address at a port (0: of the system's
// choice), taken again at once after a restart while the connections of the
// process before still close.
class LoopbackListener
{
public:
    LoopbackListener() = default;
    ~LoopbackListener() { Close(); }

    LoopbackListener(const LoopbackListener&) = delete;
    LoopbackListener& operator=(const LoopbackListener&) = delete;

    // False when the address or port is bad or cannot be bound.
    bool Open(const std::string& address, int port, int backlog = 16);
    void Close();
    int Get() const { return socket; }
    bool IsOpen() const { return socket >= 0; }
    // The port it listens on (after Open).
    int GetPort() const { return port; }

private:
    int socket = -1;
    int port = 0;
};

} // namespace Fm3
