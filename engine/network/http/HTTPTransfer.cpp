/*
 * Drives one HTTP exchange as a polled state machine over a connection kept between transfers. The
 * public constructor reuses or replaces that connection. Each Update then acts on the connection's
 * state number: connect from rest, send the request, peek at the header while the answer arrives,
 * take the whole answer, and report the end once the connection rests again. The getters read what
 * those steps stored or ask the connection for live counts. The destructor aborts and disconnects,
 * so the next transfer may still meet the old exchange winding down, which Update waits out before
 * its own connect.
 */
#include "engine/network/http/HTTPTransfer.h"

#include "compat/os/Clock.h"
#include "engine/network/http/HTTPConnection.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace Fm3
{

namespace
{

// The connection all transfers share; only the owner's thread touches it.
HTTPConnection* sharedConnection = nullptr;

constexpr std::uint32_t ConnectSeconds = 30;
// 100 polls of 10 ms give the one second that Abort waits at most.
constexpr int AbortPolls = 100;
constexpr int AbortPollMilliseconds = 10;

// Null and empty count as equal, so a null proxy host matches a connection that reports an empty
// one.
bool SameText(const char* a, const char* b)
{
    return std::strcmp(a ? a : "", b ? b : "") == 0;
}

bool StartsWith(const char* text, const char* end, const char* prefix)
{
    const std::size_t length = std::strlen(prefix);
    // The length is tested first, so that memcmp cannot read past end.
    return static_cast<std::size_t>(end - text) >= length && std::memcmp(text, prefix, length) == 0;
}

// The decimal number at text (leading blanks and a sign allowed), read no
// further than end.
int ReadNumber(const char* text, const char* end)
{
    while (text < end && (*text == ' ' || *text == '\t'))
        ++text;
    bool negative = false;
    if (text < end && (*text == '-' || *text == '+'))
        negative = *text++ == '-';
    long long value = 0;
    // Stops once value reaches 2147483647, so at most one digit goes beyond int and long long
    // cannot overflow. For 99999999999 it stops at 9999999999, which is then clamped to
    // 2147483647.
    while (text < end && *text >= '0' && *text <= '9' && value < 0x7fffffffLL)
        value = value * 10 + (*text++ - '0');
    if (value > 0x7fffffffLL)
        value = 0x7fffffffLL;
    return static_cast<int>(negative ? -value : value);
}

} // namespace

HTTPTransfer::HTTPTransfer(const char* serverHost, int serverPort, const char* requestPath,
                           const char* requestBody, const char* proxyHost, int proxyPort)
    : HTTPTransfer(requestPath, requestBody)
{
    // Must be set before SetBodyLimit, which does nothing on a transfer that is not shared.
    shared = true;
    // Clears the limit an earlier transfer may have left on the connection, in case it is reused
    // below.
    SetBodyLimit(0);
    // Only a connection with the same server and proxy, hosts and ports alike, is kept.
    if (sharedConnection && SameText(sharedConnection->getServerHost(), serverHost) &&
        sharedConnection->getServerPort() == serverPort &&
        SameText(sharedConnection->getConnectViaHost(), proxyHost) &&
        sharedConnection->getConnectViaPort() == proxyPort)
        return;
    if (sharedConnection)
        HTTPConnection::destroyConnection(sharedConnection);
    sharedConnection = HTTPConnection::createConnection(serverHost, serverPort, proxyHost, proxyPort);
    // The first call could reach only the previous connection; this one covers the new one.
    SetBodyLimit(0);
}

HTTPTransfer::HTTPTransfer(const char* requestPath, const char* requestBody)
    : path(requestPath ? requestPath : ""), body(requestBody ? requestBody : "")
{
    creationTick = ReadTickCount();
    // One tick ahead, so GetElapsed gives 1 rather than 0 before the first update.
    lastUpdateTick = creationTick + 1;
}

HTTPTransfer::~HTTPTransfer()
{
    // A transfer on a subclass's connection skips all this: in a destructor, Connection() no
    // longer reaches the override. The pointer is also null after ReleaseSharedHttpConnection.
    if (shared && sharedConnection)
    {
        // The sink is the owner's: nothing is written to it once this is
        // gone.
        if (sinking)
            sharedConnection->setBodySink(nullptr);
        Abort();
        // A connection at rest has nothing to close: disconnecting it would
        // only wait a step to refuse.
        const int state = sharedConnection->getState();
        if (state != 0 && state != 1)
            sharedConnection->disconnect();
        sharedConnection->getError();
    }
    delete[] receivedData;
}

bool HTTPTransfer::Update()
{
    lastUpdateTick = ReadTickCount();
    HTTPConnection* const connection = Connection();
    if (!connection)
        return true;
    // Whole seconds are compared: 30999 ms gives 30 and goes on, 31000 ms gives 31 and ends the
    // exchange. The unsigned difference stays right when the tick count wraps.
    if (connecting && HasConnectTimeLimit() && (lastUpdateTick - creationTick) / 1000 > ConnectSeconds)
        return true;

    const int state = connection->getState();
    switch (state)
    {
        case 0:
        case 1:
            if (!connectRequested)
            {
                connection->connect();
                connectRequested = true;
                return false;
            }
            // Back at rest after the connect request: the exchange has ended,
            // also when a malformed answer left no count of its body.
            return true;
        case 2:
            return false;
        case 3:
        {
            connecting = false;
            const char* request = body.empty() ? connection->buildGetHeader(path.c_str())
                                               : connection->buildPostHeader(path.c_str(), body.c_str());
            connection->send(request, static_cast<int>(std::strlen(request)));
            return false;
        }
        case 4:
            connecting = false;
            return false;
        case 5:
            // Before this transfer's own connect request the connection still
            // receives the answer of a transfer deleted while it waited; the
            // connect time-limit keeps running meanwhile.
            if (!connectRequested)
                return false;
            connecting = false;
            if (!headerParsed)
            {
                // Asked again in each update until a copy holds the whole header. The copy belongs
                // to this method and is freed here.
                connection->requestPeek();
                char* copy = nullptr;
                int size = 0;
                if (connection->takePeek(copy, size))
                {
                    // False while the empty line has not arrived. A status or length already found
                    // is kept and simply read again from the next copy.
                    headerParsed = ParseHeader(copy, size);
                    delete[] copy;
                    if (headerParsed)
                        OnHeaderPeeked(size);
                }
            }
            return false;
        case 6:
            if (!connectRequested)
            {
                // The answer to a deleted transfer: taken and dropped.
                char* stale = nullptr;
                int staleLength = 0;
                connection->receive(stale, staleLength);
                delete[] stale;
                return false;
            }
            connecting = false;
            connection->receive(receivedData, receivedLength);
            if (sinking)
                sunkBytes = connection->getSunkSize();
            // The answer came before a peek showed its whole header, so it is parsed here, without
            // OnHeaderPeeked. It counts as parsed even on failure, as no more bytes will follow.
            if (!headerParsed)
            {
                ParseHeader(receivedData, receivedLength);
                headerParsed = true;
            }
            // Must come after ParseHeader, because it overwrites the start of the empty line that
            // ParseHeader looks for.
            FindBody(receivedData, receivedLength);
            // Without an announced length, the body's real size stands in for it, so GetDataSize
            // works for such answers too.
            if (contentLength == -1 && bodyStart)
                contentLength = GetBodyBytes();
            return false;
        default:
            // A deleted transfer's exchange that failed closes its socket in
            // the next step.
            return connectRequested || state != 7;
    }
}

bool HTTPTransfer::IsOffline()
{
    HTTPConnection* const connection = Connection();
    // Only state 0 is offline, although Update treats state 1 as at rest too.
    return !connection || connection->getState() == 0;
}

void HTTPTransfer::Abort()
{
    HTTPConnection* const connection = Connection();
    if (!connection)
        return;
    // Asks the receive to end; the loop then watches the flag until it clears or the polls run
    // out. The calling thread sleeps meanwhile.
    connection->setComplete();
    // Nothing to wait for when no answer is being received.
    for (int i = 0; i < AbortPolls && connection->isComplete(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(AbortPollMilliseconds));
}

const char* HTTPTransfer::GetRawData()
{
    return receivedData;
}

int HTTPTransfer::GetStatus()
{
    return status;
}

const char* HTTPTransfer::GetData()
{
    if (bodyStart)
        return bodyStart;
    // The length starts at -1, so nothing is returned before the answer is taken.
    if (receivedLength > 0)
        return receivedData;
    return nullptr;
}

int HTTPTransfer::GetDataSize()
{
    return contentLength < 0 ? 0 : contentLength;
}

int HTTPTransfer::GetReceivedBytes()
{
    // With a body found, this is the content length, not a count of bytes. Before that it is the
    // connection's running count, which includes the header until headerLength is known.
    if (bodyStart)
        return contentLength;
    HTTPConnection* const connection = Connection();
    return (connection ? connection->getReceivedSize() : 0) - headerLength;
}

int HTTPTransfer::GetBodyBytes() const
{
    if (!bodyStart || !receivedData || receivedLength <= 0)
        return 0;
    if (sinking)
        return static_cast<int>(sunkBytes);
    // For "HTTP/1.1 200 OK", an empty line and "hello", 24 bytes arrive and the body starts at 19,
    // which leaves 5.
    return static_cast<int>(receivedData + receivedLength - bodyStart);
}

void HTTPTransfer::SetBodySink(HTTPBodySink* sink)
{
    // Only the shared connection, whose transfer lets go of it when deleted.
    if (!shared || !sharedConnection)
        return;
    sharedConnection->setBodySink(sink);
    // Remembered so that the destructor detaches the sink and GetBodyBytes uses the sunk count. A
    // null sink turns both off.
    sinking = sink != nullptr;
}

void HTTPTransfer::SetBodyLimit(int bytes)
{
    if (shared && sharedConnection)
        sharedConnection->setReceiveLimit(bytes);
}

long long HTTPTransfer::GetArrivedBytes()
{
    HTTPConnection* const connection = Connection();
    return connection ? connection->getArrivedSize() : 0;
}

long long HTTPTransfer::GetArrivedBodyBytes()
{
    const long long body = GetArrivedBytes() - (headerParsed && headerLength > 0 ? headerLength : 0);
    return body > 0 ? body : 0;
}

bool HTTPTransfer::IsOverLimit()
{
    HTTPConnection* const connection = Connection();
    return connection && connection->isReceiveLimitExceeded();
}

HTTPConnection* HTTPTransfer::Connection()
{
    // The other methods reach the connection through this virtual call, but the constructors,
    // destructor, SetBodySink and SetBodyLimit deal with the shared one directly.
    return sharedConnection;
}

int HTTPTransfer::GetElapsed()
{
    return static_cast<int>(lastUpdateTick - creationTick);
}

const char* HTTPTransfer::GetErrorText()
{
    HTTPConnection* const connection = Connection();
    if (!connection)
        return "an unspecified error occured.";
    return connection->getError();
}

// Walks the header line by line and succeeds at the empty line. Reaching end or a NUL first means
// the header is incomplete.
bool HTTPTransfer::ParseHeader(const char* bytes, int size)
{
    if (!bytes || size <= 0)
        return false;
    const char* const end = bytes + size;
    const char* line = bytes;
    while (line < end && *line != '\0')
    {
        if (*line == '\r')
        {
            // The 2 counts the empty line's own CR and LF, so headerLength is the offset of the
            // body.
            headerLength = static_cast<int>(line - bytes) + 2;
            return true;
        }
        // 16 is the length of "Content-Length: " and 9 that of "HTTP/1.1 ", so "HTTP/1.1 404 Not
        // Found" gives 404.
        if (StartsWith(line, end, "Content-Length: "))
            contentLength = ReadNumber(line + 16, end);
        else if (StartsWith(line, end, "HTTP/") && end - line > 9)
            status = ReadNumber(line + 9, end);
        // On to the line's carriage return, past it and the line feed.
        while (line < end && *line != '\0' && *line != '\r')
            ++line;
        if (line < end && *line == '\r')
            ++line;
        if (line < end && *line == '\n')
            ++line;
    }
    return false;
}

const char* HTTPTransfer::FindBody(char* bytes, int length)
{
    if (!bytes || length == 0)
        return bodyStart;
    // strstr runs to a NUL, so the answer must be NUL-terminated.
    char* match = std::strstr(bytes, "\r\n\r\n");
    if (match)
    {
        // Replaces the CR of the empty line, so the raw answer read as text ends after the last
        // header line. The body begins two bytes later.
        match[2] = '\0';
        bodyStart = match + 4;
    }
    return bodyStart;
}

void ReleaseSharedHttpConnection()
{
    if (sharedConnection)
        HTTPConnection::destroyConnection(sharedConnection);
    // Cleared so that the next transfer creates a connection; a transfer still alive then finds
    // none and its Update returns true.
    sharedConnection = nullptr;
}

} // namespace Fm3
