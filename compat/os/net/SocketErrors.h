#pragma once

namespace Fm3
{

// The error numbers of the socket layer, as Windows Sockets numbers them; the
// connection libraries print them in their error texts.
namespace SocketError
{
constexpr int Interrupted = 10004;
constexpr int AccessDenied = 10013;
constexpr int TooManyFiles = 10024;
constexpr int WouldBlock = 10035;
constexpr int AlreadyInProgress = 10037;
constexpr int NotASocket = 10038;
constexpr int MessageSize = 10040;
constexpr int AddressInUse = 10048;
constexpr int AddressNotAvailable = 10049;
constexpr int NetworkDown = 10050;
constexpr int NetworkUnreachable = 10051;
constexpr int NetworkReset = 10052;
constexpr int ConnectionAborted = 10053;
constexpr int ConnectionReset = 10054;
constexpr int Shutdown = 10058;
constexpr int TimedOut = 10060;
constexpr int ConnectionRefused = 10061;
constexpr int HostDown = 10064;
constexpr int VersionNotSupported = 10092;
constexpr int NotInitialised = 10093;
constexpr int HostNotFound = 11001;
constexpr int TryAgain = 11002;
} // namespace SocketError

// The socket error number of a POSIX errno value. Values without a network
// meaning of their own keep their number above 10000, where Windows Sockets
// puts the same ones (EINTR 10004, EBADF 10009, EINVAL 10022).
int SocketErrorFromErrno(int error);

} // namespace Fm3
