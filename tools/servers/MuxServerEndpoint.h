#pragma once

#include "tools/servers/LoopbackListener.h"
#include "tools/servers/MuxKeyPair.h"

#include <string>

namespace Fm3
{

// What every loopback multiplexer server is to its client: the address and
// port it listens on (127.0.0.1 and a port of the system's choice unless
// set), the preamble a session must start with and the key pair that reads
// the session keys (the process's test key, or a pair of its own once made).
class MuxServerEndpoint
{
public:
    // The preamble, 9 bytes as 18 hex digits.
    explicit MuxServerEndpoint(std::string preambleHex) : preambleHex(std::move(preambleHex)) {}

    MuxServerEndpoint(const MuxServerEndpoint&) = delete;
    MuxServerEndpoint& operator=(const MuxServerEndpoint&) = delete;

    // The address and port the server listens on once started.
    void SetEndpoint(std::string address, int port);
    int GetPort() const { return listener.GetPort(); }

    // The public half of the key pair and the preamble, as the client's
    // settings hold them.
    const std::string& GetPreambleHex() const { return preambleHex; }
    std::string GetExponentHex() const { return keys.GetExponentHex(); }
    std::string GetModulusHex() const { return keys.GetModulusHex(); }

protected:
    ~MuxServerEndpoint() = default;

    // Listens at the endpoint set; false without a usable key or when the
    // endpoint cannot be bound.
    bool Listen();
    // Listens again at the port it had, with a key pair of its own and the
    // preamble given when newKeys is set, as a new server process makes
    // them.
    bool ListenAgain(bool newKeys, std::string newPreambleHex);

    std::string preambleHex;
    MuxKeyPair keys;
    LoopbackListener listener;

private:
    std::string listenAddress = "127.0.0.1";
    int requestedPort = 0;
};

} // namespace Fm3
