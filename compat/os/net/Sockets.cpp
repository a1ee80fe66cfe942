/*
 * Wraps IPv4 stream sockets in calls that report failure by their return value and leave a Windows
 * Sockets number in an error kept per thread. StartSockets and CleanupSockets count users; while
 * the count is zero, the socket calls fail with NotInitialised. ConnectSocket connects and waits
 * in one call, whereas StartConnect begins a connect that CheckConnect is asked about later; both
 * ways learn how a pending connect ended from ConnectOutcome. Success does not clear the error, so
 * it has meaning only after a failure.
 */
#include "compat/os/net/Sockets.h"

#include "compat/os/net/SocketErrors.h"

#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

std::atomic<int> startedUsers{0};
thread_local int lastError = 0;

// The longest single poll when an abandon flag is given, and so about the longest time before a
// set flag is noticed.
constexpr int AbandonCheckMilliseconds = 100;

bool Started()
{
    if (startedUsers.load() > 0)
        return true;
    lastError = SocketError::NotInitialised;
    return false;
}

int FailWithErrno()
{
    lastError = SocketErrorFromErrno(errno);
    return -1;
}

// The outcome of a non-blocking connect that has ended: 0, or -1 with the
// error set.
int ConnectOutcome(SocketHandle socket)
{
    int error = 0;
    socklen_t length = sizeof error;
    // A socket becomes writable when its connect fails as well as when it succeeds; SO_ERROR tells
    // the two apart. A failure arrives in error, while errno matters only if getsockopt itself
    // fails.
    if (::getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) != 0)
        return FailWithErrno();
    if (error != 0)
    {
        lastError = SocketErrorFromErrno(error);
        return -1;
    }
    return 0;
}

// Waits until a non-blocking connect has ended, at most timeout milliseconds
// when that is 0 or more; 0 or -1 with the error set.
int AwaitConnect(SocketHandle socket, const std::atomic<bool>* abandon, int timeout)
{
    // Fixed once before the loop, so that polls cut short by signals do not lengthen the whole
    // wait.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeout < 0 ? 0 : timeout);
    for (;;)
    {
        if (abandon && abandon->load())
        {
            lastError = SocketError::Interrupted;
            return -1;
        }
        // Each poll lasts for the shorter of the check interval and the time left. With a flag and
        // a timeout of 250 the polls last about 100, 100 and 50 milliseconds; with neither flag
        // nor timeout, poll waits without limit.
        int wait = abandon ? AbandonCheckMilliseconds : -1;
        if (timeout >= 0)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                                    std::chrono::steady_clock::now());
            // The cast drops fractions, so less than a millisecond left counts as timed out. A
            // timeout of 0 ends here before the first poll.
            if (left.count() <= 0)
            {
                lastError = SocketError::TimedOut;
                return -1;
            }
            if (wait < 0 || left.count() < wait)
                wait = static_cast<int>(left.count());
        }
        pollfd entry{socket, POLLOUT, 0};
        const int ready = ::poll(&entry, 1, wait);
        if (ready < 0 && errno != EINTR)
            return FailWithErrno();
        // An elapsed interval and a signal both lead back to the checks of the flag and the
        // deadline.
        if (ready <= 0)
            continue;
        return ConnectOutcome(socket);
    }
}

} // namespace

int StartSockets(int version)
{
    // The error is returned directly and not stored, and the user count stays as it was.
    if (version < 1)
        return SocketError::VersionNotSupported;
    startedUsers.fetch_add(1);
    return 0;
}

int CleanupSockets()
{
    int users = startedUsers.load();
    while (users > 0)
    {
        // A failed exchange loads the current count into users, and the loop tests it again. This
        // way two threads cleaning up at once cannot take the count below zero.
        if (startedUsers.compare_exchange_weak(users, users - 1))
            return 0;
    }
    lastError = SocketError::NotInitialised;
    return -1;
}

int GetStartedSocketUsers()
{
    return startedUsers.load();
}

int GetSocketError()
{
    return lastError;
}

void SetSocketError(int error)
{
    lastError = error;
}

// Hands its error back through the argument and leaves the per-thread one alone, so a lookup made
// on another thread, as HostLookup does, can still report its failure. It does not need
// StartSockets.
bool LookUpHostAddress(const char* host, std::uint32_t& address, int& error)
{
    addrinfo hints{};
    hints.ai_family = AF_INET;
    // With one socket type asked for, an address is not listed again for each type. Only the first
    // address found is used.
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const int result = ::getaddrinfo(host ? host : "", nullptr, &hints, &found);
    if (result != 0 || !found)
    {
        error = result == EAI_AGAIN ? SocketError::TryAgain : SocketError::HostNotFound;
        if (found)
            ::freeaddrinfo(found);
        return false;
    }
    sockaddr_in first{};
    std::memcpy(&first, found->ai_addr, sizeof first);
    address = first.sin_addr.s_addr;
    ::freeaddrinfo(found);
    return true;
}

bool ResolveHostAddress(const char* host, std::uint32_t& address)
{
    if (!Started())
        return false;
    int error = 0;
    if (LookUpHostAddress(host, address, error))
        return true;
    lastError = error;
    return false;
}

SocketHandle OpenStreamSocket()
{
    if (!Started())
        return InvalidSocket;
    // SOCK_CLOEXEC keeps the socket from being passed on to a program started with exec.
    const int socket = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (socket < 0)
    {
        FailWithErrno();
        return InvalidSocket;
    }
    return socket;
}

int ConnectSocket(SocketHandle socket, std::uint32_t address, int port, const std::atomic<bool>* abandon,
                  int timeoutMilliseconds)
{
    if (!Started())
        return -1;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    // Only the port is converted, as the address is already in network byte order. The cast keeps
    // the low 16 bits, so port 65616 would become 80.
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    peer.sin_addr.s_addr = address;

    // Connected without blocking and waited for here, so that the wait can
    // be abandoned; the caller sees a blocking call.
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0 || ::fcntl(socket, F_SETFL, flags | O_NONBLOCK) != 0)
        return FailWithErrno();
    int result = 0;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) != 0)
        result = errno == EINPROGRESS ? AwaitConnect(socket, abandon, timeoutMilliseconds) : FailWithErrno();
    const int error = lastError;
    // The flags found on entry are put back after success and failure alike, so a socket that was
    // non-blocking before remains so.
    const bool restored = ::fcntl(socket, F_SETFL, flags) == 0;
    if (result != 0)
    {
        lastError = error;
        return -1;
    }
    // A connected socket whose flags could not be put back is reported as a failure; closing it is
    // left to the caller.
    return restored ? 0 : FailWithErrno();
}

// Returns 0 when connected, 1 while the connect goes on and -1 on failure. The socket's mode is
// not changed here, so call SetSocketNonBlocking first if the call must not wait.
int StartConnect(SocketHandle socket, std::uint32_t address, int port)
{
    if (!Started())
        return -1;
    sockaddr_in peer{};
    peer.sin_family = AF_INET;
    peer.sin_port = htons(static_cast<std::uint16_t>(port));
    peer.sin_addr.s_addr = address;
    if (::connect(socket, reinterpret_cast<const sockaddr*>(&peer), sizeof peer) == 0)
        return 0;
    // A connect interrupted by a signal goes on in the background, so it counts as pending like
    // EINPROGRESS.
    if (errno == EINPROGRESS || errno == EINTR)
        return 1;
    return FailWithErrno();
}

int CheckConnect(SocketHandle socket)
{
    if (!Started())
        return -1;
    pollfd entry{socket, POLLOUT, 0};
    const int ready = ::poll(&entry, 1, 0);
    if (ready < 0)
        return errno == EINTR ? 1 : FailWithErrno();
    // For a descriptor that is not open, poll succeeds and sets POLLNVAL, so the error has to be
    // made here.
    if ((entry.revents & POLLNVAL) != 0)
    {
        lastError = SocketError::NotASocket;
        return -1;
    }
    if (ready == 0)
        return 1;
    return ConnectOutcome(socket);
}

int SetSocketNonBlocking(SocketHandle socket, bool nonBlocking)
{
    if (!Started())
        return -1;
    const int flags = ::fcntl(socket, F_GETFL);
    if (flags < 0)
        return FailWithErrno();
    const int wanted = nonBlocking ? flags | O_NONBLOCK : flags & ~O_NONBLOCK;
    if (::fcntl(socket, F_SETFL, wanted) != 0)
        return FailWithErrno();
    return 0;
}

int SendSocket(SocketHandle socket, const char* bytes, int length)
{
    if (!Started())
        return -1;
    // MSG_NOSIGNAL makes a send on a broken connection fail with EPIPE, reported as
    // ConnectionReset, where SIGPIPE would by default end the process. Fewer bytes than asked may
    // be sent, so callers must go by the result.
    const ssize_t sent = ::send(socket, bytes, static_cast<std::size_t>(length < 0 ? 0 : length), MSG_NOSIGNAL);
    if (sent < 0)
        return FailWithErrno();
    return static_cast<int>(sent);
}

int ReceiveSocket(SocketHandle socket, char* buffer, int length)
{
    if (!Started())
        return -1;
    // A result of 0 means that the peer has closed its side, or that length was 0 or less.
    const ssize_t received = ::recv(socket, buffer, static_cast<std::size_t>(length < 0 ? 0 : length), 0);
    if (received < 0)
        return FailWithErrno();
    return static_cast<int>(received);
}

int PollSocketReadable(SocketHandle socket)
{
    if (!Started())
        return -1;
    pollfd entry{socket, POLLIN, 0};
    const int ready = ::poll(&entry, 1, 0);
    if (ready < 0)
        return FailWithErrno();
    if ((entry.revents & POLLNVAL) != 0)
    {
        lastError = SocketError::NotASocket;
        return -1;
    }
    // A hang-up or error counts as readable, because a receive then returns at once and tells what
    // happened.
    return (entry.revents & (POLLIN | POLLHUP | POLLERR)) != 0 ? 1 : 0;
}

int WaitSocket(SocketHandle socket, bool readable, bool writable, int timeoutMilliseconds)
{
    if (!Started())
        return -1;
    const short events = static_cast<short>((readable ? POLLIN : 0) | (writable ? POLLOUT : 0));
    pollfd entry{socket, events, 0};
    // A negative timeout is taken as 0, since poll would wait for ever on it.
    const int ready = ::poll(&entry, 1, timeoutMilliseconds < 0 ? 0 : timeoutMilliseconds);
    if (ready < 0)
    {
        // A signal ends the wait early with the same 0 as a timeout, so 0 does not prove that the
        // full time has passed.
        if (errno == EINTR)
            return 0;
        return FailWithErrno();
    }
    if ((entry.revents & POLLNVAL) != 0)
    {
        lastError = SocketError::NotASocket;
        return -1;
    }
    return (entry.revents & (events | POLLHUP | POLLERR)) != 0 ? 1 : 0;
}

int SetSocketNoDelay(SocketHandle socket, bool noDelay)
{
    if (!Started())
        return -1;
    const int value = noDelay ? 1 : 0;
    if (::setsockopt(socket, IPPROTO_TCP, TCP_NODELAY, &value, sizeof value) != 0)
        return FailWithErrno();
    return 0;
}

int CloseSocket(SocketHandle socket)
{
    // Closing also needs a started user, so sockets must be closed before the last CleanupSockets;
    // after it the descriptor stays open.
    if (!Started())
        return -1;
    if (::close(socket) != 0)
        return FailWithErrno();
    return 0;
}

} // namespace Fm3
