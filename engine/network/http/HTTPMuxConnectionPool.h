#pragma once

#include "engine/foundation/core/Array.h"
#include "engine/foundation/core/String.h"

namespace Fm3
{

class HTTPMuxConnection;

// The HTTP connections of the multiplexer to one server. Each exchange takes
// an idle pooled connection that goes the way the pool's use-proxy flag asks
// (through the proxy or straight to the server), or adds a new one. Pooled
// connections keep their workers until CloseAll. Used on the main thread.
class HTTPMuxConnectionPool
{
public:
    // Starts the connection library (each pool after the first leaves
    // "E901: already started up" in the trace).
    HTTPMuxConnectionPool(const String& serverHost, int serverPort, const String& proxyHost, int proxyPort);
    // Ends every pooled connection.
    ~HTTPMuxConnectionPool();

    HTTPMuxConnectionPool(const HTTPMuxConnectionPool&) = delete;
    HTTPMuxConnectionPool& operator=(const HTTPMuxConnectionPool&) = delete;

    void SetUseProxy(bool use) { useProxy = use; }
    bool GetUseProxy() const { return useProxy; }

    // An idle pooled connection of the wanted kind, else a new one added to
    // the pool; null when none can be made. The connection is held until
    // Release.
    HTTPMuxConnection* GetConnection();
    // The exchange is done with the connection.
    void Release(HTTPMuxConnection* connection);
    // Asks every pooled connection to end and empties the pool.
    void CloseAll();

    int GetQuantity() const { return connections.GetQuantity(); }
    HTTPMuxConnection* GetAt(int index) const { return connections[index]; }

private:
    Array<HTTPMuxConnection*> connections{1, 1};
    String serverHost;
    int serverPort;
    String proxyHost;
    int proxyPort;
    bool useProxy = false;
};

} // namespace Fm3
