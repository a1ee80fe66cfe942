/*
 * Opens the server's listener once its key pair is usable, and can reopen it on the same port,
 * with new keys and preamble if asked.
 */
#include "tools/servers/MuxServerEndpoint.h"

namespace Fm3
{

void MuxServerEndpoint::SetEndpoint(std::string address, int port)
{
    listenAddress = std::move(address);
    requestedPort = port;
}

bool MuxServerEndpoint::Listen()
{
    return keys.IsUsable() && listener.Open(listenAddress, requestedPort);
}

bool MuxServerEndpoint::ListenAgain(bool newKeys, std::string newPreambleHex)
{
    // Read before the close: where port 0 was requested, this is the port the system chose.
    const int oldPort = listener.GetPort();
    listener.Close();
    if (newKeys)
    {
        if (!keys.MakeOwn())
            return false;
        preambleHex = std::move(newPreambleHex);
    }
    requestedPort = oldPort;
    return Listen();
}

} // namespace Fm3
