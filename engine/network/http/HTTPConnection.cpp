/*
 * Runs HTTP/1.0 exchanges on a worker thread per connection, so that the owner's calls do not wait
 * for the network. An owner's call checks the present state, stores the next internal state and
 * wakes the worker; the worker's step does the socket work and moves the states on. One exchange
 * goes through connect, send, receive and disconnect, and the answer can be taken once its socket
 * is closed. The library must be started before a connection is made, and the worker deletes its
 * connection after a request to end. Atomics carry the states, while separate locks guard
 * transitions, waking, errors, peeks and the body sink.
 */
#include "engine/network/http/HTTPConnection.h"

#include "compat/os/Clock.h"
#include "compat/os/StartupFaults.h"
#include "compat/os/net/ConnectedState.h"
#include "compat/os/net/SocketErrors.h"
#include "engine/network/http/HTTPTrace.h"
#include "engine/network/http/HTTPWorkerList.h"

#include <algorithm>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>
#include <vector>

namespace Fm3
{

namespace
{

const char* const TraceFileName = "logNet.txt";
const char* const Done = "----- DONE -----";

// Internal states.
constexpr int OfflineIdle = 1;
// The states with To in their names are work for the worker and are left by the worker alone. The
// two idle states and Connected are resting states, which the owner's calls may leave too; that is
// why transitionLock guards changes from those three.
constexpr int OfflineToConnect = 3;
constexpr int OnlineIdle = 4;
constexpr int OnlineToConnect = 5;
constexpr int Connected = 6;
constexpr int OnlineToSend = 7;
constexpr int OnlineToReceive = 8;
constexpr int OnlineToDisconnect = 9;

// Public states.
constexpr int PublicOffline = 0;
constexpr int PublicIdle = 1;
constexpr int PublicConnecting = 2;
constexpr int PublicConnected = 3;
constexpr int PublicSending = 4;
constexpr int PublicReceiving = 5;
// Stored by stepDisconnect after the socket is closed, and the one state in which receive() hands
// out an answer.
constexpr int PublicReceived = 6;
constexpr int PublicDisconnecting = 7;
constexpr int PublicTakenUnexpectedly = 8;

// Last socket errors of the library's own.
constexpr int NotOnline = -1;
// The one error value that stepDisconnect carries over into the resting state in place of clearing
// it to 0.
constexpr int DroppedWhileIdle = -2;
constexpr int NoAnswerInTime = -5;

// Counted in worker steps, not in time: after a query the countdown is 5, the next four steps
// bring it to 4, 3, 2 and 1, and the fifth reaches 0 and asks again.
constexpr int OnlineCheckSteps = 5;
// How long the server may keep silent, after the request or amid an answer,
// and how long a send may make no progress.
constexpr std::int64_t AnswerSeconds = 60;
// The slice waited inside a send or a receive that cannot go on. Those loops run within a single
// worker step, so this is also how soon they look at the end request, a peek or the complete flag
// again.
constexpr int WaitMilliseconds = 10;

// Made at the first use and not deleted, so that the exit guard's destructor and workers that are
// still running can use the state while the program's static objects are being destroyed.
HTTPLibraryState& library()
{
    static HTTPLibraryState* const instance = new HTTPLibraryState("HTTPConnection");
    return *instance;
}

// A worker still running when the program ends would step a connection
// while the process tears down: stop and join them all.
struct ExitGuard
{
    // An open trace is reason enough to shut down: startupLibrary opens the log before it starts
    // the sockets, so a failed startup leaves a log to be closed although nothing was started.
    ~ExitGuard()
    {
        if (library().started.load() || library().trace.IsOpen())
            HTTPConnection::shutdown();
    }
} exitGuard;

// Appends text at the end of the NUL-terminated buffer, cutting what does
// not fit.
void Append(char* buffer, int size, const char* text)
{
    const std::size_t used = std::strlen(buffer);
    // No room is left for even one character beside the NUL. Otherwise snprintf cuts the text:
    // with a size of 8 and 5 characters used, 3 bytes remain, which take 2 more characters and the
    // NUL.
    if (used + 1 >= static_cast<std::size_t>(size))
        return;
    std::snprintf(buffer + used, static_cast<std::size_t>(size) - used, "%s", text);
}

// The field must hold HostSize bytes. A null host becomes the empty string, and a name that is too
// long is cut, though startConnection has refused such names before a connection is made.
void CopyHost(char* field, const char* host)
{
    std::snprintf(field, HTTPConnection::HostSize, "%s", host ? host : "");
}

} // namespace

// ---------------------------------------------------------------- library

void HTTPConnection::startup(bool logging)
{
    startupLibrary(library(), logging);
}

void HTTPConnection::shutdown()
{
    shutdownLibrary(library());
}

bool HTTPConnection::isStartedUp()
{
    HTTPLibraryState& lib = library();
    lib.trace.Format(nullptr, ">%s::isStartedUp", lib.ClassName());
    const bool started = lib.started.load();
    lib.trace.Write(nullptr, started ? "started up" : "not started up");
    return started;
}

HTTPConnection* HTTPConnection::createConnection(const char* serverHost, int serverPort, const char* proxyHost,
                                                 int proxyPort)
{
    // startConnection does the checks, the thread and the worker list for whichever library state
    // it is given; the function passed here decides which class of connection is made.
    return startConnection(library(), serverHost, serverPort, proxyHost, proxyPort,
                           [](const char* server, int port, const char* proxy, int viaPort) {
                               return new HTTPConnection(server, port, proxy, viaPort);
                           });
}

// Returns without waiting for the worker, which may still be amid a step. The worker deletes the
// connection when it sees the request, so the caller must not use the pointer after this call.
// Null is ignored.
void HTTPConnection::destroyConnection(HTTPConnection* connection)
{
    library().trace.Write(nullptr, ">#HTTPConnection::destroyConnection");
    if (connection)
        connection->requestEnding();
}

// The log is opened first so that a failed startup is recorded in it. The started flag is set
// after the sockets have started, so a failure leaves the library stopped and startup may be
// called again. A second call while started changes nothing but may still open the log.
void HTTPConnection::startupLibrary(HTTPLibraryState& lib, bool logging)
{
    if (logging && !lib.trace.IsOpen() && lib.trace.Open(TraceFileName))
        lib.trace.Write(nullptr,
                        "============================== LOGFILE OPENED ==============================");
    lib.trace.Format(nullptr, ">%s::startup", lib.ClassName());
    if (lib.started.load())
    {
        lib.trace.Write(nullptr, "E901: already started up");
        return;
    }
    lib.trace.Write(nullptr, "::WSAStartup");
    const int result = StartSockets(1);
    if (result != 0)
    {
        lib.trace.Format(nullptr, "E911: startup failed (socket startup) (cause: %i)", result);
        return;
    }
    lib.started.store(true);
}

// The order matters: the workers are asked to end, waited for and joined before the sockets are
// cleaned up, because a connection's destructor may still have a socket to close. The log is
// closed last, also when the library was not started.
void HTTPConnection::shutdownLibrary(HTTPLibraryState& lib)
{
    lib.trace.Format(nullptr, ">%s::shutdown", lib.ClassName());
    if (lib.started.load())
    {
        lib.workers.ForEach(
            [](HTTPConnectionBase* connection) { static_cast<HTTPConnection*>(connection)->requestEnding(); });
        // A worker takes itself off the list before it deletes its connection, so an empty list
        // does not yet mean that the destructors have run. Joining the threads afterwards covers
        // that rest.
        lib.workers.WaitUntilEmpty(StepMilliseconds);
        lib.workers.JoinEnded();
        lib.trace.Write(nullptr, "::WSACleanup");
        if (CleanupSockets() != 0)
            lib.trace.Format(nullptr, "E912: error during shutdown (socket cleanup) (cause: %i)",
                             GetSocketError());
        lib.started.store(false);
    }
    else
    {
        lib.trace.Write(nullptr, "E902: not started up");
    }
    lib.trace.Write(nullptr, "============================== LOGFILE CLOSED ==============================");
    lib.trace.Close();
}

// Returns null when the library is not started, a host name is too long or the thread cannot be
// made. A name may have HostSize - 1 characters at the most, since the field holds the NUL too.
// The connection returned belongs to its worker: it is given up through destroyConnection, not
// with delete.
HTTPConnection* HTTPConnection::startConnection(HTTPLibraryState& lib, const char* serverHost, int serverPort,
                                                const char* proxyHost, int proxyPort, Maker make)
{
    lib.trace.Format(nullptr, ">#%s::createConnection", lib.ClassName());
    if (!lib.started.load())
    {
        lib.trace.Write(nullptr, "E902: not started up");
        return nullptr;
    }
    if ((serverHost && std::strlen(serverHost) >= HostSize) || (proxyHost && std::strlen(proxyHost) >= HostSize))
    {
        lib.trace.Write(nullptr, "E903: host name too long (function call)");
        return nullptr;
    }
    // Workers that have ended since are waited for here, so that their
    // number stays small.
    lib.workers.JoinEnded();

    HTTPConnection* connection = make(serverHost, serverPort, proxyHost, proxyPort);
    lib.trace.Write(nullptr, "connection newed");
    connection->stepCounter = 0;
    lib.trace.Write(nullptr, "CreateThread");
    try
    {
        // A simulated failure throws what std::thread throws when no thread can be made, so both
        // take the same way out below.
        if (StartupFaults::FailThreadStart("network"))
            throw std::system_error(std::make_error_code(std::errc::resource_unavailable_try_again));
        std::thread worker(&HTTPConnection::runWorker, connection);
        lib.workers.Add(connection, std::move(worker));
    }
    catch (const std::system_error& error)
    {
        lib.trace.Format(nullptr, "E001: failed to create thread (cause %i)", error.code().value());
        // No worker runs for this connection, so nobody else would delete it.
        delete connection;
        return nullptr;
    }
    // The worker may have begun already but does not step until this flag is set, by which time it
    // is in the worker list. Without the flag it could try to leave the list before it was added.
    connection->workerMayRun.store(true);
    connection->wakeWorker();
    return connection;
}

void HTTPConnection::requestEnding()
{
    stepped.store(false);
    // Under the wake lock, which the worker takes once more before it deletes
    // the connection: this call is done with the connection by then.
    std::lock_guard<std::mutex> guard(wakeLock);
    endRequested.store(true);
    wakeRequested = true;
    // Notified while the lock is held, unlike in wakeWorker: once the lock is released the worker
    // may delete the connection, and the condition variable with it.
    wake.notify_all();
}

// The flag is set under the lock so that a request made just before the worker begins to wait is
// not lost: the worker then finds the flag set and does not sleep.
void HTTPConnection::wakeWorker()
{
    {
        std::lock_guard<std::mutex> guard(wakeLock);
        wakeRequested = true;
    }
    wake.notify_all();
}

void HTTPConnection::waitForWork(int milliseconds)
{
    std::unique_lock<std::mutex> guard(wakeLock);
    // Returns at once when a request came before the wait. Clearing the flag afterwards merges
    // several requests into one wake, which is enough because the worker reads the state anew in
    // its next step.
    wake.wait_for(guard, std::chrono::milliseconds(milliseconds), [this] { return wakeRequested; });
    wakeRequested = false;
}

// Chooses the wait by what can end it. While an answer is awaited the worker waits on the socket,
// which wakeWorker does not interrupt, so a request to end is then seen after StepMilliseconds at
// the latest. In the resting states the owner's calls cut the wait short.
void HTTPConnection::waitForNextStep()
{
    switch (internalState.load())
    {
        case OfflineToConnect:
        case OnlineToConnect:
        case OnlineToSend:
        case OnlineToDisconnect:
            // A step that always moves on: at once.
            return;
        case OnlineToReceive:
            // Until the answer is readable, a step at the most.
            WaitSocket(socket, true, false, StepMilliseconds);
            return;
        default:
            // At rest until the owner asks for something, a step at the most.
            waitForWork(StepMilliseconds);
            return;
    }
}

// The thread's function and the owner of the connection. It holds back until startConnection lets
// it run, then alternates a step and a wait until the end is requested, and at last leaves the
// list and deletes the connection.
void HTTPConnection::runWorker(HTTPConnection* connection)
{
    bool ending = false;
    while (!connection->workerMayRun.load())
    {
        if (connection->endRequested.load())
        {
            ending = true;
            break;
        }
        connection->waitForWork(StepMilliseconds);
    }
    while (!ending && !connection->endRequested.load())
    {
        connection->work();
        {
            std::lock_guard<std::mutex> guard(connection->wakeLock);
            // Counted under wakeLock because waitForConnected compares this number under the same
            // lock; a step that finishes just before it sleeps is therefore not missed.
            ++connection->stepsDone;
        }
        connection->stepDone.notify_all();
        if (connection->endRequested.load())
            break;
        connection->waitForNextStep();
    }
    {
        // The owner's request to end has returned.
        std::lock_guard<std::mutex> guard(connection->wakeLock);
    }
    // Off the list before the delete: shutdownLibrary walks the list and calls into the
    // connections it finds there.
    connection->libraryState.workers.Remove(connection);
    delete connection;
}

// ------------------------------------------------------------- connection

HTTPConnection::HTTPConnection(const char* server, int port, const char* proxyHost, int proxyPort)
    : HTTPConnection(library(), server, port, proxyHost, proxyPort)
{
}

HTTPConnection::HTTPConnection(HTTPLibraryState& state, const char* server, int port, const char* proxyHost,
                               int proxyPort)
    : libraryState(state)
{
    traceCall('>', libraryState.ClassName());
    CopyHost(serverHost, server);
    serverPort = port;
    // A null or empty proxy name means a direct connection, and the proxy port is then ignored. A
    // proxy with the server's own name and port counts as direct too, since the flag below
    // compares the two addresses.
    if (proxyHost && *proxyHost)
    {
        CopyHost(connectViaHost, proxyHost);
        connectViaPort = proxyPort;
    }
    else
    {
        CopyHost(connectViaHost, server);
        connectViaPort = port;
    }
    // Known from the start: the connect step finds the same.
    viaProxy = std::strcmp(connectViaHost, serverHost) != 0 || connectViaPort != serverPort;
    trace("########## CONNECTION CREATED ##########");
}

// Runs on the worker thread, or in startConnection when the thread could not be made. It frees an
// answer or a peek copy that was not taken; those taken belong to the caller.
HTTPConnection::~HTTPConnection()
{
    libraryState.trace.Format(this, ">%s::~%s", libraryState.ClassName(), libraryState.ClassName());
    if (socket != InvalidSocket)
        closeSocket();
    delete[] data;
    delete[] peekBuffer;
    trace("########## CONNECTION DESTROYED ##########");
}

// True once a first step has been finished; requestEnding clears it.
bool HTTPConnection::isRunning()
{
    return stepped.load();
}

int HTTPConnection::getState()
{
    return publicState.load();
}

// Hands out a pending error once: the exchange clears the flag, so a second call returns null
// until another error is raised. The text is copied so that the worker can write a new message
// while the caller reads; the pointer's text lasts until a later call takes another error. Of
// several errors raised between two calls, the last message is returned.
const char* HTTPConnection::getError()
{
    if (!errorPending.exchange(false))
        return nullptr;
    std::lock_guard<std::mutex> guard(errorLock);
    std::memcpy(takenErrorText, errorText, sizeof takenErrorText);
    return takenErrorText;
}

// True means that the request was accepted, not that the connection stands; the owner follows the
// outcome through getState and getError. It is accepted in the two idle states. The transition
// lock is taken before the wake lock here, and code that needs both must keep that order.
bool HTTPConnection::connect()
{
    traceCall('>', "connect");
    {
        std::lock_guard<std::mutex> guard(transitionLock);
        const int state = internalState.load();
        if (state == OfflineIdle || state == OnlineIdle)
        {
            // The public state first: the worker answers the internal one.
            publicState.store(PublicConnecting);
            internalState.store(state == OfflineIdle ? OfflineToConnect : OnlineToConnect);
            wakeWorker();
            return true;
        }
    }
    setError("E101: cannot connect in this state (function call)", true);
    errorPending.store(true);
    return false;
}

// A connect may still be in progress, so a first refusal is followed by a wait of one step's time
// and a second try. If the connection is not Connected then either, the call fails with E102. The
// socket is closed later, by the worker.
bool HTTPConnection::disconnect()
{
    traceCall('>', "disconnect");
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        {
            std::lock_guard<std::mutex> guard(transitionLock);
            if (internalState.load() == Connected)
            {
                publicState.store(PublicDisconnecting);
                internalState.store(OnlineToDisconnect);
                break;
            }
        }
        if (attempt == 1)
        {
            setError("E102: cannot disconnect in this state (function call)", true);
            errorPending.store(true);
            return false;
        }
        waitForConnected();
        if (internalState.load() == Connected)
            trace("retry");
    }
    wakeWorker();
    return true;
}

// Accepted in the Connected state only. The bytes are copied, so the caller may free its buffer on
// return. Null or a length below 1 sends nothing, and the worker goes straight on to wait for an
// answer.
bool HTTPConnection::send(const char* bytes, int length)
{
    traceCall('>', "send");
    {
        std::lock_guard<std::mutex> guard(transitionLock);
        if (internalState.load() == Connected)
        {
            // The same field holds the request on its way out and the answer on its way in, so an
            // earlier answer that was not taken is dropped here.
            delete[] data;
            data = nullptr;
            dataLength = 0;
            if (bytes && length > 0)
            {
                data = new char[static_cast<std::size_t>(length)];
                std::memcpy(data, bytes, static_cast<std::size_t>(length));
                dataLength = length;
            }
            publicState.store(PublicSending);
            internalState.store(OnlineToSend);
            wakeWorker();
            return true;
        }
    }
    setError("E103: cannot send in this state (function call)", true);
    errorPending.store(true);
    return false;
}

// Moves the answer to the caller, who frees it with delete[]; the length leaves out the closing
// NUL. The public state changes with it, so an answer can be taken once. On failure the buffer is
// null and the length 0.
bool HTTPConnection::receive(char*& buffer, int& length)
{
    traceCall('>', "receive");
    buffer = nullptr;
    length = 0;
    {
        std::lock_guard<std::mutex> guard(transitionLock);
        if (publicState.load() == PublicReceived)
        {
            // The answer is already NUL-terminated after its length: it is
            // handed over whole.
            buffer = data;
            length = data ? dataLength : 0;
            data = nullptr;
            dataLength = 0;
            const int state = internalState.load();
            // The public state follows the internal one the connection rests in. The last value is
            // for a connection that was found in neither idle state.
            publicState.store(state == OnlineIdle    ? PublicIdle
                              : state == OfflineIdle ? PublicOffline
                                                     : PublicTakenUnexpectedly);
            return true;
        }
    }
    setError("E104: cannot receive in this state (function call)", true);
    errorPending.store(true);
    return false;
}

// Counts closed chunks, so it grows by whole chunks and not with each arrival. Outside the
// receiving and received states it is 0, whatever the counter still holds.
int HTTPConnection::getReceivedSize()
{
    const int state = publicState.load();
    return state == PublicReceiving || state == PublicReceived ? receivedTotal.load() : 0;
}

// Tells the reading loop that the owner needs no more of the answer. readAnswer clears the flag
// when it starts, so it has to be set while the answer is coming in; a reader that was given a
// stop flag of its own does not look at this one.
void HTTPConnection::setComplete()
{
    complete.store(true);
}

bool HTTPConnection::isComplete()
{
    const int state = publicState.load();
    return (state == PublicReceiving || state == PublicReceived) && complete.load();
}

const char* HTTPConnection::getStateText()
{
    formatStateText(statusText, TextSize);
    return statusText;
}

// Writes into the connection's own buffer, which the next call overwrites.
const char* HTTPConnection::getServerText()
{
    if (std::strcmp(connectViaHost, serverHost) != 0 || connectViaPort != serverPort)
        std::snprintf(serverText, sizeof serverText, "Game-Server: %s:%i   Proxy-Server: %s:%i", serverHost,
                      serverPort, connectViaHost, connectViaPort);
    else
        std::snprintf(serverText, sizeof serverText, "Game-Server: %s:%i   no Proxy-Server", serverHost,
                      serverPort);
    return serverText;
}

// One peek at a time: a new request is refused until the last one was taken or dropped. The copy
// is made when the reader closes a chunk, not here. A request made before the answer begins to
// arrive is dropped by emptyPeek and has to be made again.
bool HTTPConnection::requestPeek()
{
    std::lock_guard<std::mutex> guard(peekLock);
    if (publicState.load() != PublicReceiving || peekRequested || peekReady)
        return false;
    peekRequested = true;
    return true;
}

// Moves the copy to the caller, who frees it with delete[]. The copy has a NUL after its size
// bytes, and taking it makes room for the next request.
bool HTTPConnection::takePeek(char*& buffer, int& size)
{
    std::lock_guard<std::mutex> guard(peekLock);
    if (!peekReady)
        return false;
    buffer = peekBuffer;
    size = peekSize;
    peekBuffer = nullptr;
    peekSize = 0;
    peekRequested = false;
    peekReady = false;
    return true;
}

// Despite the name the text holds the body too. A null body is sent as an empty one with a length
// of 0, whereas the GET request passes null on and gets no body lines. The pointer is valid until
// the next request is built.
const char* HTTPConnection::buildPostHeader(const char* path, const char* body)
{
    traceCall('>', "buildPostHeader");
    buildRequest("POST", path, body ? body : "");
    return requestText.c_str();
}

const char* HTTPConnection::buildGetHeader(const char* path)
{
    traceCall('>', "buildGetHeader");
    buildRequest("GET", path, nullptr);
    return requestText.c_str();
}

void HTTPConnection::buildRequest(const char* method, const char* path, const char* body)
{
    // The port is left out where it is the default one.
    std::string port;
    if (serverPort != 80)
    {
        port = ':';
        port += std::to_string(serverPort);
    }
    const std::string bodyLength = body ? std::to_string(std::strlen(body)) : std::string();
    // Sized to the request: a batch body may be of any length.
    requestText.clear();
    // Host and port are counted twice because the request line and the Host line may both hold
    // them. The 128 more cover the fixed text, about a hundred characters, and the digits of the
    // body's length.
    requestText.reserve(std::strlen(method) + 2 * (std::strlen(serverHost) + port.size()) +
                        std::strlen(path ? path : "") + (body ? std::strlen(body) : 0) + 128);
    requestText += method;
    requestText += ' ';
    if (viaProxy)
    {
        requestText += "http://";
        requestText += serverHost;
        requestText += port;
    }
    requestText += path ? path : "";
    requestText += " HTTP/1.0\r\nHost: ";
    requestText += serverHost;
    requestText += port;
    requestText += "\r\n";
    if (body)
    {
        requestText += "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: ";
        requestText += bodyLength;
        requestText += "\r\n\r\n";
        requestText += body;
    }
    else
    {
        requestText += "\r\n";
    }
}

// ----------------------------------------------------------------- worker

void HTTPConnection::work()
{
    ++stepCounter;
    if (endRequested.load())
        return;

    if (--onlineCountdown < 1)
    {
        std::uint32_t flags = 0;
        bool connected;
        {
            std::lock_guard<std::mutex> guard(libraryState.socketLock);
            connected = GetInternetConnectedState(flags);
        }
        // The added 1000 marks a connected answer in the state text: flags of 18 show as 1018 when
        // connected and as 18 when not.
        connectedFlags.store(flags + (connected ? 1000u : 0u));
        // A connection counts as online whatever the query says.
        online.store(true);
        onlineCountdown = OnlineCheckSteps;
    }

    const int state = internalState.load();
    // The state is read once, without the lock. The To states need none, since the owner's calls
    // do not leave them; the resting states take the lock and look again, because a call may have
    // changed the state in between.
    switch (state)
    {
        case OfflineIdle:
        case OnlineIdle:
        {
            // Resting states, which the owner's calls also leave: under the
            // transition lock, and only while the state is still the same.
            std::lock_guard<std::mutex> guard(transitionLock);
            if (internalState.load() != state)
                break;
            if (state == OfflineIdle && online.load())
                setStates(PublicIdle, OnlineIdle);
            else if (state == OnlineIdle && !online.load())
                setStates(PublicOffline, OfflineIdle);
            break;
        }
        case OfflineToConnect:
            traceName("+++++ INTERNALSTATE_OFFLINE_TOCONNECT +++++");
            lastSocketError.store(0);
            if (online.load())
            {
                // The connecting itself is left to the next step, which follows at once because
                // waitForNextStep does not wait in that state.
                setStates(PublicConnecting, OnlineToConnect);
            }
            else
            {
                lastSocketError.store(NotOnline);
                setError("E201: connection failed (not online)", true);
                setFailedStates(PublicOffline, OfflineIdle);
            }
            break;
        case OnlineToConnect:
            traceName("+++++ INTERNALSTATE_ONLINE_TOCONNECT +++++");
            lastSocketError.store(0);
            stepConnect();
            trace(Done);
            break;
        case Connected:
        {
            std::lock_guard<std::mutex> guard(transitionLock);
            if (internalState.load() == Connected && !online.load())
            {
                // Stored before setError, whose text includes it. No error is raised for the owner
                // yet: stepDisconnect recognizes this value and raises it when the socket is
                // closed.
                lastSocketError.store(DroppedWhileIdle);
                setError("E202: accidental disconnect (idle)", true);
                setStates(PublicDisconnecting, OnlineToDisconnect);
            }
            break;
        }
        case OnlineToSend:
            traceName("+++++ INTERNALSTATE_ONLINE_TOSEND +++++");
            lastSocketError.store(0);
            stepSend();
            trace(Done);
            break;
        case OnlineToReceive:
            traceName("+++++ INTERNALSTATE_ONLINE_TORECEIVE +++++");
            lastSocketError.store(0);
            stepReceive();
            trace(Done);
            break;
        case OnlineToDisconnect:
            stepDisconnect();
            trace(Done);
            break;
        default:
            previousInternalState.store(state);
            break;
    }
    stepped.store(true);
}

// Resolves the connect-via host, opens the socket, connects it and makes it non-blocking. In each
// failing case the socket error is stored before setError, because the message quotes it, and
// failConnect brings the connection back to rest so that connect() can be called again.
void HTTPConnection::stepConnect()
{
    HTTPLibraryState& lib = libraryState;
    char line[HostSize + 64];
    std::snprintf(line, sizeof line, "connectvia = %s:%i", connectViaHost, connectViaPort);
    trace(line);

    trace("::gethostbyname");
    bool resolved;
    {
        // The library's socket lock covers a socket call together with the reading of its error,
        // so that both belong together. It is released before tracing and before the states
        // change.
        std::lock_guard<std::mutex> guard(lib.socketLock);
        resolved = ResolveHostAddress(connectViaHost, peerAddress);
        if (!resolved)
            lastSocketError.store(GetSocketError());
    }
    if (!resolved)
    {
        setError("E402: connection failed (socket gethostbyname)", true);
        failConnect();
        return;
    }

    trace("::socket");
    int result;
    {
        std::lock_guard<std::mutex> guard(lib.socketLock);
        socket = OpenStreamSocket();
        if (socket == InvalidSocket)
            lastSocketError.store(GetSocketError());
    }
    trace("::connect");
    if (socket != InvalidSocket)
    {
        std::lock_guard<std::mutex> guard(lib.socketLock);
        result = ConnectSocket(socket, peerAddress, connectViaPort, &endRequested);
        if (result != 0)
            lastSocketError.store(GetSocketError());
    }
    else
    {
        // Lets a socket that could not be opened take the same way out as a refused connect.
        result = -1;
    }
    if (result != 0)
    {
        setError("E401: connection failed (socket connect)", true);
        failConnect();
        return;
    }

    // The via-proxy flag was set with the connect-via address at creation.
    if (viaProxy)
    {
        std::snprintf(line, sizeof line, "proxy = %s:%i", connectViaHost, connectViaPort);
        trace(line);
    }
    else
    {
        trace("no proxy");
    }

    trace("::ioctlsocket");
    {
        std::lock_guard<std::mutex> guard(lib.socketLock);
        // Done after the connect and needed by the loops that follow: they count on WouldBlock to
        // get control back, and so to notice a request to end, a peek or a timeout.
        result = SetSocketNonBlocking(socket, true);
        if (result != 0)
            lastSocketError.store(GetSocketError());
    }
    if (result != 0)
    {
        setError("E411: connection failed (socket connect)", true);
        failConnect();
        return;
    }
    trace("OK");
    setStates(PublicConnected, Connected);
}

void HTTPConnection::failConnect()
{
    // The socket of a failed connect is not kept open.
    if (socket != InvalidSocket)
        closeSocket();
    setFailedStates(PublicIdle, OnlineIdle);
}

void HTTPConnection::stepSend()
{
    bool failed = false;
    int offset = 0;
    std::int64_t lastProgress = ReadWallSeconds();
    // A send may take a part of the bytes: of 1000 bytes with 600 taken, the next call gets the
    // 400 from offset 600. Every accepted part restarts the time allowed without progress, so a
    // slow peer does not fail as long as it keeps taking bytes.
    while (offset < dataLength)
    {
        trace("sendData");
        const int sent = sendData(data + offset, dataLength - offset);
        if (sent >= 0)
        {
            offset += sent;
            lastProgress = ReadWallSeconds();
            continue;
        }
        // A non-blocking socket without room is waited for, as long as the
        // peer takes bytes now and then.
        if (lastSocketError.load() == SocketError::WouldBlock && waitToSend() &&
            ReadWallSeconds() - lastProgress < AnswerSeconds)
            continue;
        // Reached on a socket error other than WouldBlock, after AnswerSeconds without progress,
        // or when the end was requested, which makes waitToSend return false.
        setError("E403: sending failed (send data)", true);
        failed = true;
        break;
    }
    delete[] data;
    data = nullptr;
    dataLength = 0;
    if (failed)
    {
        setFailedStates(PublicDisconnecting, OnlineToDisconnect);
        return;
    }
    // Before the public state becomes receiving, so that a copy left from an earlier answer cannot
    // be taken for a part of this one.
    emptyPeek();
    // Starts the silence that stepReceive measures while no byte of the answer has come.
    requestSentTime = ReadWallSeconds();
    setStates(PublicReceiving, OnlineToReceive);
}

// True means try again, not that there is room: the wait may have run out. False is returned when
// the end was requested.
bool HTTPConnection::waitToSend()
{
    if (endRequested.load())
        return false;
    // Until the socket has room, no longer than a short wait.
    WaitSocket(socket, false, true, WaitMilliseconds);
    return true;
}

void HTTPConnection::waitForConnected()
{
    // One step's time for a connect in progress; a connection at rest with
    // nothing to connect does not get there by waiting.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(StepMilliseconds);
    std::unique_lock<std::mutex> guard(wakeLock);
    while (internalState.load() != Connected && !endRequested.load())
    {
        // Looks at the state again after each finished step until the deadline. The deadline is
        // fixed before the loop, so several steps do not lengthen the wait, and comparing the step
        // count keeps a spurious wake from passing for a step.
        const std::uint64_t before = stepsDone;
        if (stepDone.wait_until(guard, end, [&] { return stepsDone != before; }))
            continue;
        break;
    }
}

// Looks once per step whether the answer has begun, and leaves the state as it is when nothing is
// there, so the next step looks again. Once something is readable, the whole answer is read within
// this one step.
void HTTPConnection::stepReceive()
{
    receivedTotal.store(0);
    emptyPeek();
    delete[] data;
    data = nullptr;
    dataLength = 0;

    bool failed = false;
    const int readable = checkData();
    if (readable == 0)
    {
        // checkData returns 0 both when nothing has come and when the check failed; the socket
        // error tells the two apart.
        if (lastSocketError.load() != 0)
        {
            failed = true; // E405 is pending already
        }
        else if (ReadWallSeconds() - requestSentTime < AnswerSeconds)
        {
            traceNothingReadable();
            return; // the next step looks again
        }
        else
        {
            lastSocketError.store(NoAnswerInTime);
            setError("E406: receiving failed (timeout)", true);
            failed = true;
        }
    }
    else
    {
        trace("receiveData");
        char* answer = nullptr;
        int length = 0;
        const int result = receiveData(answer, length);
        traceReceiveCalled();
        if (result == -1)
        {
            delete[] answer;
            setError("E404: receiving failed (receive data)", true);
            failed = true;
        }
        else
        {
            data = answer;
            dataLength = result;
        }
    }
    if (failed)
    {
        setFailedStates(PublicDisconnecting, OnlineToDisconnect);
    }
    else
    {
        // The public state stays at receiving although the answer is complete: stepDisconnect
        // closes the socket first and then turns it into received, so the owner cannot take the
        // answer or connect again too early.
        setStates(PublicReceiving, OnlineToDisconnect);
    }
}

void HTTPConnection::stepDisconnect()
{
    traceName("+++++ INTERNALSTATE_ONLINE_TODISCONNECT +++++");
    // Other errors were reported when they happened, so their value is cleared. A drop while idle
    // has not been raised yet, and keeping its value makes the step end in setFailedStates below.
    const int kept = lastSocketError.load() == DroppedWhileIdle ? DroppedWhileIdle : 0;
    lastSocketError.store(kept);
    closeSocket();
    int publicValue = PublicOffline;
    int internalValue = OfflineIdle;
    if (online.load())
    {
        const int state = publicState.load();
        // Receiving means that an answer was read and waits for the owner. A failed exchange or a
        // disconnect by the owner arrives here as disconnecting and so ends idle, without an
        // answer to take.
        publicValue = state == PublicReceiving || state == PublicReceived ? PublicReceived : PublicIdle;
        internalValue = OnlineIdle;
    }
    if (kept != 0)
        setFailedStates(publicValue, internalValue);
    else
        setStates(publicValue, internalValue);
}

// Returns the number of bytes taken, or a negative value with lastSocketError set, which stepSend
// reads right afterwards to tell a full socket from a real failure.
int HTTPConnection::sendData(const char* bytes, int length)
{
    traceCall('<', "sendData");
    int result;
    {
        std::lock_guard<std::mutex> guard(libraryState.socketLock);
        SetSocketError(0);
        result = SendSocket(socket, bytes, length);
        if (result < 0)
            lastSocketError.store(GetSocketError());
    }
    char line[64];
    std::snprintf(line, sizeof line, "result(sent): %i", result);
    trace(line);
    return result;
}

// Returns a positive value when something can be read. A failed check returns 0 as well, with the
// error stored and its message set, so the caller must look at lastSocketError after a 0.
int HTTPConnection::checkData()
{
    lastSocketError.store(0);
    int result;
    int error = 0;
    {
        std::lock_guard<std::mutex> guard(libraryState.socketLock);
        result = PollSocketReadable(socket);
        if (result < 0)
            error = GetSocketError();
    }
    if (result == 0)
        return 0;
    char line[64];
    std::snprintf(line, sizeof line, "result(selected): %i", result);
    trace(line);
    if (result < 0)
    {
        lastSocketError.store(error);
        setError("E405: checking for data failed (socket select)", true);
        return 0;
    }
    return result;
}

int HTTPConnection::receiveData(char*& buffer, int& length)
{
    return readAnswer(buffer, length, ReadRules{});
}

// Reads an answer into chunks until the peer closes the connection, the stop or complete flag ends
// it, or something fails; Content-Length is not looked at. It returns the length and a new
// NUL-terminated buffer for the caller, or -1 with a null buffer. With a sink the body passes
// through and the buffer holds the header and the body's first bytes, so the returned length is
// not the answer's whole size then.
int HTTPConnection::readAnswer(char*& buffer, int& length, const ReadRules& rules)
{
    traceCall('<', "receiveData");
    buffer = nullptr;
    length = 0;
    receivedTotal.store(0);
    arrivedTotal.store(0);
    complete.store(false);
    receiveLimitExceeded.store(false);
    emptyPeek();
    // Read once, so a change made meanwhile applies to the next answer. 0 or less means no limit.
    const int limit = receiveLimit.load();
    // Where the header ends (its empty line included); -1 until it is seen.
    int headerEnd = -1;

    struct Chunk
    {
        std::unique_ptr<char[]> bytes;
        int used;
    };
    // During the loop the last chunk is the open one being filled, and the vector is not empty.
    // total counts closed chunks only, so the bytes so far are total plus what the last chunk has
    // used.
    std::vector<Chunk> chunks;
    int total = 0;
    bool endedByComplete = false;
    std::int64_t lastArrival = ReadWallSeconds();

    // With a sink the body goes there as each chunk closes; what stays is
    // the header and the body's first bytes (kept), once the header's end
    // is known. Until then the chunks are held as they are.
    bool sinking = false;
    bool sinkLost = false;
    std::string kept;
    // A chunk whose bytes went to the sink, taken again for the next one.
    std::unique_ptr<char[]> spare;
    sunkTotal.store(0);
    {
        std::lock_guard<std::mutex> guard(sinkLock);
        if (bodySink)
        {
            if (!bodySink->beginBody())
                sinkLost = true;
            sinking = true;
        }
    }
    // The end of the header (its empty line included) in the held chunks,
    // searched within HeaderLimit bytes; -1 when it is not there.
    auto findHeaderEnd = [&]() {
        // Joined into one string because the empty line may be split between two chunks. With the
        // empty line starting at byte 200 the result is 204, the position of the body's first
        // byte.
        std::string head;
        for (const Chunk& chunk : chunks)
        {
            const std::size_t take =
                std::min<std::size_t>(static_cast<std::size_t>(chunk.used),
                                      HeaderLimit - std::min<std::size_t>(head.size(), HeaderLimit));
            head.append(chunk.bytes.get(), take);
        }
        const std::size_t at = head.find("\r\n\r\n");
        return at == std::string::npos ? -1 : static_cast<int>(at + 4);
    };
    // Hands the body bytes of the held chunks (all of them, closed) to the
    // sink and keeps only the header and the body's first bytes. False when
    // the sink failed or went.
    auto sinkChunks = [&]() {
        if (headerEnd < 0)
            headerEnd = findHeaderEnd();
        // Chunks stay held until the header's end turns up, and the next close searches again. If
        // it does not turn up at all, the sink gets nothing and the answer is returned whole.
        if (headerEnd < 0)
            return true;
        const std::size_t keep = static_cast<std::size_t>(headerEnd) + HTTPBodySink::BodyPrefix;
        // The position in the answer of the first held chunk; total already includes the held
        // ones. With a header of 200 bytes keep is 264: a first chunk of 1000 bytes leaves 264
        // bytes in kept and gives its last 800 to the sink, so the first 64 body bytes go to both.
        // The next chunk starts at 1000 and goes to the sink whole.
        long long offset = total;
        for (const Chunk& chunk : chunks)
            offset -= chunk.used;
        std::lock_guard<std::mutex> guard(sinkLock);
        if (!bodySink)
            return false;
        for (const Chunk& chunk : chunks)
        {
            const char* bytes = chunk.bytes.get();
            long long at = offset;
            offset += chunk.used;
            if (kept.size() < keep && at < static_cast<long long>(keep))
                kept.append(bytes, static_cast<std::size_t>(
                                       std::min<long long>(chunk.used, static_cast<long long>(keep) - at)));
            const long long skip = std::max<long long>(0, headerEnd - at);
            if (skip >= chunk.used)
                continue;
            if (!bodySink->writeBody(bytes + skip, static_cast<int>(chunk.used - skip)))
                return false;
            sunkTotal.fetch_add(chunk.used - skip);
        }
        // One buffer is set aside for the next chunk, so once the header's end is known a long
        // body is received without new memory for each chunk.
        spare = std::move(chunks.back().bytes);
        chunks.clear();
        return true;
    };

    auto beginChunk = [&]() {
        chunks.push_back(Chunk{spare ? std::move(spare) : std::unique_ptr<char[]>(new char[ChunkSize]), 0});
        if (rules.traceReads)
            trace("::recv");
    };
    // Counts the chunk in hand, serves a requested peek, starts a new chunk.
    // False when the answer grows beyond what a length can hold.
    auto closeChunk = [&]() {
        const int used = chunks.back().used;
        // Written as a subtraction so that the test itself cannot overflow; the 1 leaves room for
        // the NUL after the answer.
        if (used > INT_MAX - 1 - total)
            return false;
        total += used;
        receivedTotal.store(total);
        // Before the peek is served, since this moves bytes from the chunks into kept, and the
        // peek below joins kept with the chunks that are still held. With a sink a peek therefore
        // shows the header and the body's first bytes, and without one all that was received.
        if (sinking && !sinkChunks())
        {
            sinkLost = true;
            return false;
        }
        std::lock_guard<std::mutex> guard(peekLock);
        if (peekRequested)
        {
            std::size_t size = kept.size();
            for (const Chunk& chunk : chunks)
                size += static_cast<std::size_t>(chunk.used);
            char* copy = new char[size + 1];
            std::memcpy(copy, kept.data(), kept.size());
            std::size_t offset = kept.size();
            for (const Chunk& chunk : chunks)
            {
                std::memcpy(copy + offset, chunk.bytes.get(), static_cast<std::size_t>(chunk.used));
                offset += static_cast<std::size_t>(chunk.used);
            }
            copy[size] = '\0';
            delete[] peekBuffer;
            peekBuffer = copy;
            peekSize = static_cast<int>(size);
            peekReady = true;
            peekRequested = false;
        }
        beginChunk();
        return true;
    };
    // The -1 makes stepReceive set the error E404, whose text quotes the socket error stored here.
    auto fail = [&](const char* text, int error) {
        trace(text);
        lastSocketError.store(error);
        return -1;
    };
    auto closeFailed = [&]() {
        return sinkLost ? fail("(body not taken)", SocketError::Interrupted)
                        : fail("(bad error)", SocketError::MessageSize);
    };
    auto stopping = [&]() { return rules.stop && rules.stop->load(); };
    auto peekWanted = [&]() {
        std::lock_guard<std::mutex> guard(peekLock);
        return peekRequested;
    };

    // With a limit, the most bytes the answer may have so far: the header
    // (at most HeaderLimit until its end is seen) and the body's limit, and
    // one more, the first byte past it.
    auto allowed = [&]() {
        // With a header of 200 bytes and a limit of 1000 this gives 1201. Byte 1201 is read on
        // purpose: it is the one that shows withinLimit that the body is too long, while a body of
        // exactly 1000 bytes passes.
        const long long header = headerEnd >= 0 ? headerEnd : HeaderLimit;
        return header + limit + 1;
    };
    // Finds the header's end in the first chunk (the header must end inside
    // HeaderLimit bytes, which one chunk holds); true while the answer keeps
    // within the limit.
    auto withinLimit = [&]() {
        const Chunk& first = chunks.front();
        if (headerEnd < 0)
        {
            // Searched from the start after each arrival, because the four characters may come in
            // two parts.
            const int searched = std::min(first.used, HeaderLimit);
            for (int i = 0; i + 4 <= searched; ++i)
            {
                if (std::memcmp(first.bytes.get() + i, "\r\n\r\n", 4) == 0)
                {
                    headerEnd = i + 4;
                    break;
                }
            }
            if (headerEnd < 0 && first.used >= HeaderLimit)
                return false;
        }
        // While the header's end is unseen the answer passes; the check above has already refused
        // a header that fills HeaderLimit bytes without ending.
        return headerEnd < 0 || static_cast<long long>(total) + chunks.back().used - headerEnd <= limit;
    };

    if (sinkLost)
        return fail("(body not taken)", SocketError::Interrupted);
    beginChunk();
    for (;;)
    {
        Chunk& chunk = chunks.back();
        int room = ChunkSize - chunk.used;
        if (limit > 0)
            room = static_cast<int>(
                std::min<long long>(room, allowed() - (static_cast<long long>(total) + chunk.used)));
        int result;
        int error;
        {
            std::lock_guard<std::mutex> guard(libraryState.socketLock);
            SetSocketError(0);
            // At least 1 byte is asked for: a read of length 0 would return 0, which the loop
            // takes for the end of the answer.
            result = ReceiveSocket(socket, chunk.bytes.get() + chunk.used, room > 0 ? room : 1);
            error = result < 0 ? GetSocketError() : 0;
        }
        if (result > 0)
        {
            chunk.used += result;
            lastArrival = ReadWallSeconds();
            // Includes the open chunk, whereas receivedTotal moves on when a chunk is closed.
            arrivedTotal.store(static_cast<long long>(total) + chunk.used);
            if (limit > 0 && !withinLimit())
            {
                receiveLimitExceeded.store(true);
                return fail("(too much data)", SocketError::MessageSize);
            }
            if (chunk.used > ChunkSize)
                trace("size error occured");
            if (chunk.used < ChunkSize)
            {
                if (rules.traceReads)
                {
                    char line[64];
                    std::snprintf(line, sizeof line, "bytes recieved %i", result);
                    trace(line);
                }
                // The chunk has room left, so reading goes on in it. The stop, complete and end
                // flags are looked at when a chunk is full or the socket has nothing more to give.
                continue;
            }
            if (!closeChunk())
                return closeFailed();
            if (stopping())
                break;
            // A body that keeps coming never leaves the socket empty: whether
            // the owner still wants it is asked with every full chunk too.
            if (!rules.stop && complete.load())
            {
                endedByComplete = true;
                break;
            }
            if (endRequested.load())
                return fail("(bad error)", SocketError::Interrupted);
            continue;
        }
        if (result < 0 && rules.traceReads)
        {
            char line[64];
            std::snprintf(line, sizeof line, "->socket error: %i", error);
            trace(line);
        }
        if (result == 0 || error == 0)
        {
            // The end is reached with an empty chunk in hand. Bytes in hand are closed first, and
            // the next read reports the end again: after a full chunk and 100 bytes more, the
            // first 0 closes the 100 and the second, on the new empty chunk, ends the loop.
            if (chunk.used == 0)
                break;
            if (!closeChunk())
                return closeFailed();
            if (stopping())
                break;
            continue;
        }
        if (error == SocketError::WouldBlock)
        {
            if (rules.stop)
            {
                // Nothing waiting: once the owner has what it needs, or
                // wants a look at it, the chunk in hand is closed at once.
                if (stopping() || peekWanted())
                {
                    if (!closeChunk())
                        return closeFailed();
                    if (stopping())
                        break;
                    continue;
                }
            }
            else if (complete.load())
            {
                endedByComplete = true;
                break;
            }
            if (endRequested.load())
                return fail("(bad error)", SocketError::Interrupted);
            // The server may pause amid an answer, but not for ever.
            if (ReadWallSeconds() - lastArrival >= AnswerSeconds)
                return fail("(timeout)", NoAnswerInTime);
            // Until more has come, a short wait at the most, so that a peek,
            // the stop and the complete flag are seen.
            WaitSocket(socket, true, false, WaitMilliseconds);
            continue;
        }
        if (error == SocketError::MessageSize)
        {
            trace("size error");
            if (!closeChunk())
                return closeFailed();
            if (stopping())
                break;
            continue;
        }
        return fail("(bad error)", error);
    }

    char line[64];
    std::snprintf(line, sizeof line, "(received total: %i+1)", total);
    trace(line);
    // The complete flag seen right after a full chunk leaves a new, empty chunk in hand, and the
    // answer is returned. Seen while the socket is empty and the chunk partly filled, it makes the
    // read count as failed.
    if (endedByComplete && chunks.back().used > 0)
        return -1; // bytes of the chunk in hand were never counted
    if (sinking && headerEnd >= 0)
    {
        // The body went to the sink: the header and its first bytes stay.
        buffer = new char[kept.size() + 1]();
        std::memcpy(buffer, kept.data(), kept.size());
        length = static_cast<int>(kept.size());
        return length;
    }
    // The closing parentheses fill the buffer with zeros, which gives the NUL after the last byte
    // that receive() promises its caller.
    buffer = new char[static_cast<std::size_t>(total) + 1]();
    int offset = 0;
    for (const Chunk& chunk : chunks)
    {
        std::memcpy(buffer + offset, chunk.bytes.get(), static_cast<std::size_t>(chunk.used));
        offset += chunk.used;
    }
    length = total;
    return total;
}

// ---------------------------------------------------------------- helpers

void HTTPConnection::closeSocket()
{
    trace("::closesocket");
    std::lock_guard<std::mutex> guard(libraryState.socketLock);
    CloseSocket(socket);
    // Marks the socket as closed, so that the destructor does not close it a second time.
    socket = InvalidSocket;
}

// Drops a waiting request as well as a copy that was not taken, so the owner has to ask again
// afterwards. A copy already handed out by takePeek is not touched, since that call cleared the
// pointer.
void HTTPConnection::emptyPeek()
{
    std::lock_guard<std::mutex> guard(peekLock);
    delete[] peekBuffer;
    peekBuffer = nullptr;
    peekSize = 0;
    peekRequested = false;
    peekReady = false;
}

// The public state comes last: an owner who sees it change finds the internal state already in
// place, so that connect() is accepted as soon as getState shows idle. The owner's calls store the
// two the other way round, because there the worker is the one who reacts.
void HTTPConnection::setStates(int publicValue, int internalValue)
{
    internalState.store(internalValue);
    publicState.store(publicValue);
}

// Expects setError to have written the message, to which it adds the state that follows. The
// pending flag is raised before the public state changes, so an owner who sees the new state also
// finds the error.
void HTTPConnection::setFailedStates(int publicValue, int internalValue)
{
    internalState.store(internalValue);
    addErrorState(publicValue);
    errorPending.store(true);
    publicState.store(publicValue);
}

void HTTPConnection::trace(const char* text)
{
    libraryState.trace.Write(this, text);
}

void HTTPConnection::traceCall(char direction, const char* operation)
{
    libraryState.trace.Format(this, "%c%s::%s", direction, libraryState.ClassName(), operation);
}

void HTTPConnection::traceName(const char* name)
{
    trace(name);
    // Remembers the working state being run, which the state text shows in brackets beside the
    // present one.
    previousInternalState.store(internalState.load());
}

// A shownPublic of 0 or more is shown in place of the stored public state, which setFailedStates
// has not changed yet at that point. After a failed receive the text begins "State:7,
// IntSt.(+LastAIntSt.):9(8)": disconnecting, about to disconnect, last in the receiving step.
void HTTPConnection::formatStateText(char* text, int size, int shownPublic)
{
    std::snprintf(text, static_cast<std::size_t>(size),
                  "State:%i, IntSt.(+LastAIntSt.):%i(%i), ConnSt.:%i / ESock.:%i",
                  shownPublic >= 0 ? shownPublic : publicState.load(),
                  internalState.load(), previousInternalState.load(), static_cast<int>(connectedFlags.load()),
                  lastSocketError.load());
}

// Replaces the last message but does not make it visible to getError: the caller raises
// errorPending, directly or through setFailedStates. Socket errors must be stored before the call
// to appear in the text. The trace is written after the error lock is released.
void HTTPConnection::setError(const char* message, bool withState)
{
    char line[TextSize + 16];
    {
        std::lock_guard<std::mutex> guard(errorLock);
        std::snprintf(errorText, sizeof errorText, "%s", message);
        if (withState)
        {
            char state[TextSize];
            formatStateText(state, TextSize);
            Append(errorText, TextSize, " (");
            Append(errorText, TextSize, state);
            Append(errorText, TextSize, ")");
        }
        std::snprintf(line, sizeof line, "[E]setE.:%s", errorText);
    }
    trace(line);
}

// Appends the state after the failure to the message, which then reads as the state before, an
// arrow and the state after. Text beyond TextSize is cut by Append.
void HTTPConnection::addErrorState(int shownPublic)
{
    char line[TextSize + 16];
    {
        std::lock_guard<std::mutex> guard(errorLock);
        char state[TextSize];
        formatStateText(state, TextSize, shownPublic);
        Append(errorText, TextSize, " =>");
        Append(errorText, TextSize, " (");
        Append(errorText, TextSize, state);
        Append(errorText, TextSize, ")");
        std::snprintf(line, sizeof line, "[E]addESt.:%s", errorText);
    }
    trace(line);
}

} // namespace Fm3
