#include "engine/network/http/HTTPMuxTransfer.h"

#include "engine/network/http/HTTPMuxConnection.h"
#include "engine/network/http/HTTPMuxConnectionPool.h"

namespace Fm3
{

namespace
{

constexpr int PublicConnected = 3;
constexpr int PublicReceiving = 5;
constexpr int PublicReceived = 6;

} // namespace

HTTPMuxTransfer::HTTPMuxTransfer(const char* pathWithQuery, const char* body, HTTPMuxConnectionPool& owner)
    : HTTPTransfer(pathWithQuery, body), pool(owner), connection(owner.GetConnection())
{
}

HTTPMuxTransfer::~HTTPMuxTransfer()
{
    if (connection)
    {
        connection->setComplete();
        const int state = connection->getState();
        // Only a made connection is closed here: any other would keep the
        // caller waiting for nothing. One still being made is closed by the
        // pool once it is made.
        if (state == PublicConnected)
            connection->disconnect();
        else if (state == PublicReceiving)
            connection->stopReceiving();
        else if (state == PublicReceived)
        {
            char* stale = nullptr;
            int staleLength = 0;
            connection->receive(stale, staleLength);
            delete[] stale;
        }
        connection->getError();
        pool.Release(connection);
    }
}

HTTPConnection* HTTPMuxTransfer::Connection()
{
    return connection;
}

void HTTPMuxTransfer::OnHeaderPeeked(int size)
{
    // Bytes after the header up to the announced length (always so when no
    // length was announced): the receive call need not wait for the close.
    if (connection && size - GetHeaderLength() >= GetContentLength())
        connection->stopReceiving();
}

} // namespace Fm3
