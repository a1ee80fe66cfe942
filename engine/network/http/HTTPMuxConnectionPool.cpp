#include "engine/network/http/HTTPMuxConnectionPool.h"

#include "engine/network/http/HTTPMuxConnection.h"

namespace Fm3
{

namespace
{

constexpr int PublicOffline = 0;
constexpr int PublicIdle = 1;
constexpr int PublicConnected = 3;
constexpr int PublicReceived = 6;

} // namespace

HTTPMuxConnectionPool::HTTPMuxConnectionPool(const String& server, int port, const String& proxy, int viaPort)
    : serverHost(server), serverPort(port), proxyHost(proxy), proxyPort(viaPort)
{
    HTTPMuxConnection::startup();
}

HTTPMuxConnectionPool::~HTTPMuxConnectionPool()
{
    CloseAll();
}

HTTPMuxConnection* HTTPMuxConnectionPool::GetConnection()
{
    for (int i = 0; i < connections.GetQuantity(); ++i)
    {
        HTTPMuxConnection* connection = connections[i];
        if (!connection || connection->isHeld())
            continue;
        // A connection made after its exchange was given up is closed, so
        // that it neither keeps a socket open at the server nor stays out of
        // use; it serves again once closed.
        if (connection->getState() == PublicConnected)
        {
            connection->disconnect();
            connection->getError();
            continue;
        }
        if (connection->getViaProxy() != useProxy)
            continue;
        // An answer that came in after its exchange was given up is dropped,
        // so that the connection serves again.
        if (connection->getState() == PublicReceived)
        {
            char* stale = nullptr;
            int staleLength = 0;
            connection->receive(stale, staleLength);
            delete[] stale;
        }
        const int state = connection->getState();
        if (state == PublicIdle || state == PublicOffline)
        {
            connection->setHeld(true);
            return connection;
        }
    }
    HTTPMuxConnection* connection =
        useProxy ? HTTPMuxConnection::createConnection(serverHost.GetText(), serverPort, proxyHost.GetText(), proxyPort)
                 : HTTPMuxConnection::createConnection(serverHost.GetText(), serverPort, "", 0);
    if (!connection)
        return nullptr;
    // Grows by a tenth of its size, at least by one.
    const int quantity = connections.GetQuantity();
    if (quantity == connections.GetMaxQuantity())
    {
        const int step = quantity / 10 > 1 ? quantity / 10 : 1;
        connections.SetCapacity(quantity + step, true);
    }
    connections.Append(connection);
    connection->setHeld(true);
    return connection;
}

void HTTPMuxConnectionPool::Release(HTTPMuxConnection* connection)
{
    if (connection)
        connection->setHeld(false);
}

void HTTPMuxConnectionPool::CloseAll()
{
    for (int i = 0; i < connections.GetQuantity(); ++i)
    {
        if (connections[i])
            connections[i]->requestEnd();
        connections[i] = nullptr;
    }
    connections.SetQuantity(0);
}

} // namespace Fm3
