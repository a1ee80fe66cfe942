/*
 * Translates errno values into Windows Sockets numbers with a single switch and keeps no state.
 * The cases are the values whose Linux number plus 10000 would not give the right result; the rest
 * go through the default.
 */
#include "compat/os/net/SocketErrors.h"

#include <cerrno>

namespace Fm3
{

int SocketErrorFromErrno(int error)
{
    switch (error)
    {
        // EWOULDBLOCK has the same value on Linux, so a case of its own would be a duplicate and
        // not compile.
        case EAGAIN:
            return SocketError::WouldBlock;
        case EINPROGRESS:
            return 10036;
        case EALREADY:
            return SocketError::AlreadyInProgress;
        case ENOTSOCK:
            return SocketError::NotASocket;
        case EDESTADDRREQ:
            return 10039;
        case EMSGSIZE:
            return SocketError::MessageSize;
        case EPROTOTYPE:
            return 10041;
        case ENOPROTOOPT:
            return 10042;
        case EPROTONOSUPPORT:
            return 10043;
        case EOPNOTSUPP:
            return 10045;
        case EAFNOSUPPORT:
            return 10047;
        case EADDRINUSE:
            return SocketError::AddressInUse;
        case EADDRNOTAVAIL:
            return SocketError::AddressNotAvailable;
        case ENETDOWN:
            return SocketError::NetworkDown;
        case ENETUNREACH:
            return SocketError::NetworkUnreachable;
        case ENETRESET:
            return SocketError::NetworkReset;
        case ECONNABORTED:
            return SocketError::ConnectionAborted;
        case ECONNRESET:
        case EPIPE: // the peer reset the connection under a send
            return SocketError::ConnectionReset;
        case ENOBUFS:
            return 10055;
        case EISCONN:
            return 10056;
        case ENOTCONN:
            return 10057;
        case ESHUTDOWN:
            return SocketError::Shutdown;
        case ETIMEDOUT:
            return SocketError::TimedOut;
        case ECONNREFUSED:
            return SocketError::ConnectionRefused;
        case EHOSTDOWN:
            return SocketError::HostDown;
        case EHOSTUNREACH:
            return 10065;
        default:
            // Zero stays zero, so that no error is not turned into one. Otherwise EACCES, 13 on
            // Linux, gives 10013, which is AccessDenied, and EMFILE, 24, gives 10024, which is
            // TooManyFiles.
            return error == 0 ? 0 : 10000 + error;
    }
}

} // namespace Fm3
