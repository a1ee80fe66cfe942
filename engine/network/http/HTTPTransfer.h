#pragma once

#include <cstdint>
#include <string>

namespace Fm3
{

class HTTPBodySink;
class HTTPConnection;

// One HTTP exchange (a GET, or a POST when there is a body) over the
// program's one shared connection, driven by polling: the owner calls
// Update once per frame until it says the exchange is over, reads the
// outcome and deletes the transfer. The connection must be made within 30
// seconds. Only one transfer uses the shared connection at a time.
class HTTPTransfer
{
public:
    // A transfer without a proxy passes an empty proxy host and port 0.
    HTTPTransfer(const char* serverHost, int serverPort, const char* path, const char* body,
                 const char* proxyHost, int proxyPort);
    // Aborts the exchange and frees the answer; the shared connection stays
    // for the next transfer. Blocks for the abort and the disconnect call.
    virtual ~HTTPTransfer();

    HTTPTransfer(const HTTPTransfer&) = delete;
    HTTPTransfer& operator=(const HTTPTransfer&) = delete;

    // True once the exchange is over.
    virtual bool Update();
    // True without a shared connection or while it is offline.
    virtual bool IsOffline();
    // Ends a running receive call, waiting up to one second.
    virtual void Abort();
    // The answer as received, header included; null before it is taken.
    virtual const char* GetRawData();
    // The status code of the answer, 0 when none was read.
    virtual int GetStatus();
    // The body (NUL-terminated, to the end of the answer whatever its
    // content length says), else the answer when it has no empty line; null
    // when there is nothing.
    virtual const char* GetData();
    // The content length, 0 when unknown.
    virtual int GetDataSize();
    virtual int GetReceivedBytes();
    // Milliseconds from creation to the last update.
    virtual int GetElapsed();
    // The connection's pending error text, null when none is pending.
    virtual const char* GetErrorText();

    // The bytes of the body as received, however many the header announced;
    // 0 without a body.
    int GetBodyBytes() const;

    // The most body bytes the answer may have: its receive stops at the
    // first byte past them (HTTPConnection::setReceiveLimit) and the
    // exchange ends without data. Set before the first update; 0 (as a new
    // transfer starts) is no limit.
    void SetBodyLimit(int bytes);
    // Hands the answer's body to sink as it arrives (HTTPBodySink), in place
    // of holding it: GetData then has the body's first bytes only, and
    // GetBodyBytes counts what the sink took. Set before the first update;
    // the sink must outlive the transfer. Only on the shared connection.
    void SetBodySink(HTTPBodySink* sink);
    // Whether the answer was cut off at the limit.
    bool IsOverLimit();
    // Every byte of the answer read so far, header included, growing with
    // each read (GetReceivedBytes grows by whole chunks while it runs).
    long long GetArrivedBytes();
    // GetArrivedBytes less the header once that is read (the connection
    // hands it over with its first whole chunk or the answer's end): the
    // body's bytes so far, growing with each read, the header's counted
    // until then.
    long long GetArrivedBodyBytes();

protected:
    // A transfer over a connection its subclass supplies.
    HTTPTransfer(const char* path, const char* body);

    // The connection the exchange runs on; null when there is none.
    virtual HTTPConnection* Connection();
    // Whether the connection must be made within 30 seconds.
    virtual bool HasConnectTimeLimit() { return true; }
    // Called in the update in which the header was parsed from a peeked
    // copy of size bytes.
    virtual void OnHeaderPeeked(int size) { (void)size; }

    int GetHeaderLength() const { return headerLength; }
    int GetContentLength() const { return contentLength; }

private:
    bool ParseHeader(const char* bytes, int size);
    const char* FindBody(char* bytes, int length);

    std::string path;
    bool connectRequested = false;
    char* receivedData = nullptr;
    int receivedLength = -1;
    const char* bodyStart = nullptr;
    std::uint32_t creationTick;
    std::uint32_t lastUpdateTick;
    bool headerParsed = false;
    int contentLength = -1;
    int status = 0;
    int headerLength = 0;
    std::string body;
    bool connecting = true;
    // Runs on the program's shared connection.
    bool shared = false;
    bool sinking = false;
    // The body bytes the sink took.
    long long sunkBytes = 0;
};

// Ends the connection that transfers share, so that the next transfer opens
// a new one.
void ReleaseSharedHttpConnection();

} // namespace Fm3
