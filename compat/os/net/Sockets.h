#pragma once

#include <atomic>
#include <cstdint>

namespace Fm3
{

// IPv4 stream sockets over POSIX in the shape the connection libraries were
// written against: a start-up count, a per-thread last error in Windows
// Sockets numbers (compat/os/net/SocketErrors.h), blocking connects and
// non-blocking reads and writes. No call raises SIGPIPE.

using SocketHandle = int;
constexpr SocketHandle InvalidSocket = -1;

// Counts a user of the socket layer: 0, or VersionNotSupported for a version
// word below 1. Every other call fails with NotInitialised while the count
// is 0.
int StartSockets(int version);
// Counts a user down: 0, or -1 (NotInitialised) when there was none.
int CleanupSockets();
int GetStartedSocketUsers();

// The calling thread's last socket error; 0 for none.
int GetSocketError();
void SetSocketError(int error);

// The first IPv4 address of a host name or dotted address, in network byte
// order. False with HostNotFound (TryAgain while the resolver cannot answer).
bool ResolveHostAddress(const char* host, std::uint32_t& address);
// The same lookup on any thread, started sockets or not: the error is
// given back instead of being kept as the thread's last.
bool LookUpHostAddress(const char* host, std::uint32_t& address, int& error);

// A new blocking TCP socket, or InvalidSocket.
SocketHandle OpenStreamSocket();

// Connects to an IPv4 address (network byte order) and port (host order);
// returns only when the connection is made or has failed: 0 or -1. The
// socket stays blocking. While abandon (when given) turns true the call gives
// up within 100 ms with Interrupted, so that a thread waiting here can be
// stopped. With a timeout of 0 or more milliseconds it gives up after that
// time with TimedOut, so that a dead host does not hold the caller for the
// kernel's own limit.
int ConnectSocket(SocketHandle socket, std::uint32_t address, int port,
                  const std::atomic<bool>* abandon = nullptr, int timeoutMilliseconds = -1);

// Starts connecting a non-blocking socket without waiting: 0 when the
// connection is made at once, 1 while it is under way, -1 when it failed.
int StartConnect(SocketHandle socket, std::uint32_t address, int port);

// The outcome of a connection StartConnect left under way, without waiting:
// 0 made, 1 still under way, -1 failed (its error set).
int CheckConnect(SocketHandle socket);

// Switches the socket between blocking and non-blocking mode: 0 or -1.
int SetSocketNonBlocking(SocketHandle socket, bool nonBlocking);

// One send call: the bytes taken, or -1 (WouldBlock when a non-blocking
// socket has no room).
int SendSocket(SocketHandle socket, const char* bytes, int length);

// One receive call: the bytes read, 0 when the peer has closed, or -1
// (WouldBlock when a non-blocking socket has nothing waiting).
int ReceiveSocket(SocketHandle socket, char* buffer, int length);

// Whether a read would not wait (data, the peer's close or a failed
// connection), without waiting: 1, 0, or -1 on error.
int PollSocketReadable(SocketHandle socket);

// Waits at most timeoutMilliseconds (0: not at all) until a read (readable)
// or a write (writable) would not wait, or the peer has closed or the socket
// failed: 1, 0 when the time ran out, or -1 on error. Interrupted by a
// signal it counts as 0.
int WaitSocket(SocketHandle socket, bool readable, bool writable, int timeoutMilliseconds);

// Sends small writes at once, without waiting to join them to later ones
// (TCP_NODELAY): 0 or -1.
int SetSocketNoDelay(SocketHandle socket, bool noDelay);

// Closes the socket: 0 or -1.
int CloseSocket(SocketHandle socket);

} // namespace Fm3
