#pragma once

#include "engine/network/http/HTTPConnection.h"

#include <atomic>

namespace Fm3
{

// The connection of the multiplexer's HTTP carrier: an HTTP connection with a
// library state of its own (its own started flag, socket lock and live
// connections; its lines go to the same trace file "logNet.txt") and a
// receive call that can end as soon as the announced body is in, without
// waiting for the server to close. Pooled connections rest idle between
// exchanges and end only when their pool closes them.
class HTTPMuxConnection : public HTTPConnection
{
public:
    // Starts the library (once) and always opens the trace file.
    static void startup();
    // Ends every connection, waits for every worker and closes the trace.
    static void shutdown();
    // A new connection with its worker thread, or null (library not started,
    // a host name too long, no thread).
    static HTTPMuxConnection* createConnection(const char* serverHost, int serverPort, const char* proxyHost,
                                               int proxyPort);

    // Asks the worker to end, unlist and delete the connection, without a
    // trace line; the caller must not touch it afterwards.
    void requestEnd();
    // The running receive call ends as soon as no further data is waiting.
    void stopReceiving();

    // Whether a pool has handed the connection to an exchange that still
    // holds it; used on the owner's thread only.
    bool isHeld() const { return held; }
    void setHeld(bool value) { held = value; }

protected:
    HTTPMuxConnection(const char* serverHost, int serverPort, const char* proxyHost, int proxyPort);

    int receiveData(char*& buffer, int& length) override;
    void traceNothingReadable() override;
    void traceReceiveCalled() override;

private:
    std::atomic<bool> stopFlag{false};
    bool held = false;
};

} // namespace Fm3
