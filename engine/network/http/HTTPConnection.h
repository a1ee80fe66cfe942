#pragma once

#include "compat/os/net/Sockets.h"
#include "engine/network/http/HTTPBodySink.h"
#include "engine/network/http/HTTPConnectionBase.h"
#include "engine/network/http/HTTPLibraryState.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>

namespace Fm3
{

// The program's HTTP/1.0 client connection: connect (directly or through a
// proxy), send one request, read the answer until the server closes, close;
// then the same object can run the next exchange. Its worker thread steps a
// state machine and does all socket work; the owner never waits on the
// network. A step runs as soon as there is something to do (a call of the
// owner, a readable answer), and at least every 200 ms. The library numbers its errors (E0xx thread, E1xx
// call in a wrong state, E2xx online state, E4xx socket, E9xx library) and
// traces every call, step and error to "logNet.txt" when asked to.
//
// The library creates and deletes connections: the owner holds one from
// createConnection until it hands it to destroyConnection.
class HTTPConnection : public HTTPConnectionBase
{
public:
    // Host names must be shorter than this.
    static constexpr int HostSize = 1024;
    static constexpr int TextSize = 4096;
    // The receive call reads in chunks of this many bytes.
    static constexpr int ChunkSize = 131070;
    static constexpr int StepMilliseconds = 200;

    // Starts the library (once); with logging wanted it opens the trace file.
    static void startup(bool logging);
    // Ends every connection, waits for every worker to finish, cleans up the
    // socket layer and closes the trace file. Connections handed out before
    // must not be touched afterwards.
    static void shutdown();
    // Whether the library is started up; traces the question and the answer.
    static bool isStartedUp();
    // A new connection with its worker thread, or null (library not started,
    // a host name too long, no thread). An empty proxy host connects to the
    // server itself.
    static HTTPConnection* createConnection(const char* serverHost, int serverPort, const char* proxyHost,
                                            int proxyPort);
    // Asks the connection to end; its worker unlists and deletes it within
    // one step.
    static void destroyConnection(HTTPConnection* connection);

    bool isRunning() override;
    int getState() override;
    const char* getError() override;
    bool connect() override;
    bool disconnect() override;
    bool send(const char* bytes, int length) override;
    bool receive(char*& buffer, int& length) override;
    int getReceivedSize() override;
    void setComplete() override;
    bool isComplete() override;

    // "State:..., IntSt.(+LastAIntSt.):...(...), ConnSt.:... / ESock.:..."; for
    // the owner's thread, valid until its next call.
    virtual const char* getStateText();
    // "Game-Server: host:port" and the proxy, if any; for the owner's thread.
    virtual const char* getServerText();

    // The most body bytes the next answers may have (0: no limit). The
    // receive stops at the first byte past it, or once the header has not
    // ended within HeaderLimit bytes, and fails; isReceiveLimitExceeded
    // then says so until the next receive starts. Setting it starts the
    // count of arrived bytes anew (a new exchange).
    static constexpr int HeaderLimit = 16 * 1024;
    void setReceiveLimit(int bodyBytes)
    {
        receiveLimit.store(bodyBytes < 0 ? 0 : bodyBytes);
        arrivedTotal.store(0);
    }
    bool isReceiveLimitExceeded() const { return receiveLimitExceeded.load(); }
    // Every byte the running (or last) receive call has read so far, the
    // chunk in hand included: it grows with each read, where the received
    // size grows by whole chunks.
    long long getArrivedSize() const { return arrivedTotal.load(); }

    // Hands the body of the next answers to sink as it arrives (null: they
    // are held whole again). Set before the exchange starts; setting it
    // waits for a write to the old sink in progress, so that the old sink may
    // go once this returns. An answer whose sink goes while it is received
    // fails.
    void setBodySink(HTTPBodySink* sink)
    {
        std::lock_guard<std::mutex> guard(sinkLock);
        bodySink = sink;
    }
    // The body bytes the last answer handed to its sink.
    long long getSunkSize() const { return sunkTotal.load(); }

    // Asks for a copy of what has arrived while the answer is received.
    bool requestPeek();
    // Hands out the copy (the caller frees it with delete[]) once it is ready.
    bool takePeek(char*& buffer, int& size);

    // The request text, body included; valid until the next build.
    const char* buildPostHeader(const char* path, const char* body);
    const char* buildGetHeader(const char* path);

    const char* getServerHost() const { return serverHost; }
    int getServerPort() const { return serverPort; }
    const char* getConnectViaHost() const { return connectViaHost; }
    int getConnectViaPort() const { return connectViaPort; }
    // Whether the connection goes through a proxy: its connect-via host or
    // port differs from the server's.
    bool getViaProxy() const { return viaProxy; }

protected:
    HTTPConnection(const char* serverHost, int serverPort, const char* proxyHost, int proxyPort);
    // A connection of another library, with that library's state and class
    // name in its trace lines.
    HTTPConnection(HTTPLibraryState& state, const char* serverHost, int serverPort, const char* proxyHost,
                   int proxyPort);
    ~HTTPConnection() override;

    // The library functions on a given library's state, for the libraries
    // built on this connection.
    using Maker = HTTPConnection* (*)(const char* serverHost, int serverPort, const char* proxyHost, int proxyPort);
    static void startupLibrary(HTTPLibraryState& state, bool logging);
    static void shutdownLibrary(HTTPLibraryState& state);
    // Checks the library and the host names, makes the connection with make
    // and starts its worker; null as createConnection.
    static HTTPConnection* startConnection(HTTPLibraryState& state, const char* serverHost, int serverPort,
                                           const char* proxyHost, int proxyPort, Maker make);
    // Clears the stepped flag and asks the worker to end; the worker then
    // unlists and deletes the connection.
    void requestEnding();

    // One step of the worker.
    virtual void work();
    // One send call: the bytes taken or -1.
    virtual int sendData(const char* bytes, int length);
    // Reads the answer until the server closes: the total (buffer handed
    // out, NUL-terminated) or -1 (no buffer).
    virtual int receiveData(char*& buffer, int& length);
    // Whether the socket is readable: the count, 0 also when the poll failed
    // (E405 then pending).
    virtual int checkData();

    // How a receive call reads. By default it waits for the server to close
    // and ends early only on the complete flag. With a stop flag it ends as
    // soon as nothing is waiting once that flag is set, and closes the chunk
    // in hand for a requested peek whenever nothing is waiting; the complete
    // flag is then not consulted.
    struct ReadRules
    {
        const std::atomic<bool>* stop = nullptr;
        // Traces every read and every socket error.
        bool traceReads = false;
    };
    // The receive call: the total (buffer handed out, NUL-terminated) or -1.
    int readAnswer(char*& buffer, int& length, const ReadRules& rules);

    // Trace hooks of the receive step: nothing readable yet, and the
    // receive call made.
    virtual void traceNothingReadable() {}
    virtual void traceReceiveCalled() {}

    void trace(const char* text);

private:
    static void runWorker(HTTPConnection* connection);

    // Wakes the worker at rest for the owner's call.
    void wakeWorker();
    // Waits for a wake, at most milliseconds.
    void waitForWork(int milliseconds);
    // Between two steps: none where the state always moves on, the answer's
    // arrival while it is awaited, the owner's next call at rest; a step's
    // time at the most.
    void waitForNextStep();
    // Waits a step's time at the most for the connect in progress.
    void waitForConnected();

    void stepConnect();
    void stepSend();
    void stepReceive();
    void stepDisconnect();
    void failConnect();
    bool waitToSend();
    void closeSocket();
    void emptyPeek();
    void setPeek(char* bytes, int size);

    // ">" or "<", the library's class name, "::" and the operation.
    void traceCall(char direction, const char* operation);
    void traceName(const char* name);
    // The state text, with shownPublic as the public state when it is 0 or more.
    void formatStateText(char* text, int size, int shownPublic = -1);
    void setError(const char* message, bool withState);
    void addErrorState(int shownPublic = -1);
    // Sets the states, the internal one first, so that the owner never sees
    // the new public state with the old internal one.
    void setStates(int publicValue, int internalValue);
    // setStates for a step that failed: the error, which names the states
    // moved to, is pending before the owner can see the new public state.
    void setFailedStates(int publicValue, int internalValue);
    void buildRequest(const char* method, const char* path, const char* body);

    HTTPLibraryState& libraryState;
    char serverHost[HostSize] = {};
    int serverPort = 0;
    char connectViaHost[HostSize] = {};
    int connectViaPort = 0;
    bool viaProxy = false;
    std::atomic<int> internalState{1};
    std::atomic<int> previousInternalState{0};
    std::atomic<std::uint32_t> connectedFlags{0};
    std::atomic<bool> online{false};
    int onlineCountdown = 0;
    std::atomic<bool> errorPending{false};
    std::atomic<bool> workerMayRun{false};
    std::atomic<bool> endRequested{false};
    std::atomic<bool> stepped{false};
    std::int64_t requestSentTime = 0;
    std::atomic<int> receivedTotal{0};
    std::atomic<int> receiveLimit{0};
    std::atomic<bool> receiveLimitExceeded{false};
    std::atomic<long long> arrivedTotal{0};
    std::atomic<bool> complete{false};
    std::atomic<int> lastSocketError{0};
    int stepCounter = 0;

    // Serialises the owner's calls with the worker's transitions out of the
    // resting states.
    std::mutex transitionLock;

    // The worker's rest: woken by the owner's calls; every step done is
    // counted and told.
    std::mutex wakeLock;
    std::condition_variable wake;
    std::condition_variable stepDone;
    bool wakeRequested = false;
    std::uint64_t stepsDone = 0;

    std::mutex sinkLock;
    HTTPBodySink* bodySink = nullptr;
    std::atomic<long long> sunkTotal{0};

    std::mutex peekLock;
    char* peekBuffer = nullptr;
    int peekSize = 0;
    bool peekRequested = false;
    bool peekReady = false;

    std::mutex errorLock;
    char errorText[TextSize] = {};
    // The copy getError hands to the owner.
    char takenErrorText[TextSize] = {};
    char statusText[TextSize] = {};
    char serverText[TextSize] = {};

    SocketHandle socket = InvalidSocket;
    std::uint32_t peerAddress = 0;

    char* data = nullptr;
    int dataLength = 0;
    std::string requestText;
};

} // namespace Fm3
