/*
 * Runs the shared HTTP connection code on a separate library state and lets a receive call end
 * early. The owner raises an atomic flag through stopReceiving, and the worker's readAnswer sees
 * it through the rules that receiveData passes. startup has to come before createConnection, which
 * otherwise returns null.
 */
#include "engine/network/http/HTTPMuxConnection.h"

#include "engine/network/http/HTTPLibraryState.h"

namespace Fm3
{

namespace
{

HTTPLibraryState& library()
{
    // Left undeleted so that the destructor of exitGuard can still use it at program end.
    static HTTPLibraryState* const instance = new HTTPLibraryState("HTTPMuxConnection");
    return *instance;
}

// Workers still running when the program ends are stopped and joined.
struct ExitGuard
{
    ~ExitGuard()
    {
        if (library().started.load() || library().trace.IsOpen())
            HTTPMuxConnection::shutdown();
    }
} exitGuard;

} // namespace

void HTTPMuxConnection::startup()
{
    startupLibrary(library(), true);
}

void HTTPMuxConnection::shutdown()
{
    shutdownLibrary(library());
}

HTTPMuxConnection* HTTPMuxConnection::createConnection(const char* serverHost, int serverPort,
                                                       const char* proxyHost, int proxyPort)
{
    // The cast holds because the maker creates nothing but HTTPMuxConnection; null stays null.
    // Maker is a plain function pointer, so the lambda must not capture.
    return static_cast<HTTPMuxConnection*>(
        startConnection(library(), serverHost, serverPort, proxyHost, proxyPort,
                        [](const char* server, int port, const char* proxy, int viaPort) -> HTTPConnection* {
                            return new HTTPMuxConnection(server, port, proxy, viaPort);
                        }));
}

HTTPMuxConnection::HTTPMuxConnection(const char* serverHost, int serverPort, const char* proxyHost, int proxyPort)
    : HTTPConnection(library(), serverHost, serverPort, proxyHost, proxyPort)
{
}

void HTTPMuxConnection::requestEnd()
{
    requestEnding();
}

void HTTPMuxConnection::stopReceiving()
{
    stopFlag.store(true);
}

int HTTPMuxConnection::receiveData(char*& buffer, int& length)
{
    // Cleared first, or a stop left from the previous exchange would cut this answer short.
    stopFlag.store(false);
    ReadRules rules;
    rules.stop = &stopFlag;
    rules.traceReads = true;
    return readAnswer(buffer, length, rules);
}

void HTTPMuxConnection::traceNothingReadable()
{
    trace("keep checking");
}

void HTTPMuxConnection::traceReceiveCalled()
{
    trace("success");
}

} // namespace Fm3
