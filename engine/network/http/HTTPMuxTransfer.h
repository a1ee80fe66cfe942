#pragma once

#include "engine/network/http/HTTPTransfer.h"

namespace Fm3
{

class HTTPMuxConnection;
class HTTPMuxConnectionPool;

// One exchange of the multiplexer over a pooled connection: as an HTTP
// transfer, but with no time-limit on the connect (the multiplexer limits
// each exchange itself), and ending the receive call as soon as the answer's
// announced body is in. Without a connection the exchange is over at once,
// offline.
class HTTPMuxTransfer : public HTTPTransfer
{
public:
    // Takes a connection from the pool, which must outlive the transfer.
    HTTPMuxTransfer(const char* pathWithQuery, const char* body, HTTPMuxConnectionPool& pool);
    // Gives the connection back to the pool without waiting for it.
    ~HTTPMuxTransfer() override;

    HTTPMuxConnection* GetConnection() const { return connection; }

protected:
    HTTPConnection* Connection() override;
    bool HasConnectTimeLimit() override { return false; }
    void OnHeaderPeeked(int size) override;

private:
    HTTPMuxConnectionPool& pool;
    HTTPMuxConnection* connection;
};

} // namespace Fm3
