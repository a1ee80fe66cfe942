#pragma once

#include <atomic>

namespace Fm3
{

// An HTTP/1.0 client connection that its own worker thread steps while the
// owner polls the public state and requests transitions with short calls.
//
// Public states: 0 offline, 1 online and idle, 2 connecting, 3 connected,
// 4 sending, 5 waiting for and receiving the answer, 6 answer received and
// socket closed, 7 disconnecting, 8 answer taken in an unexpected state.
class HTTPConnectionBase
{
public:
    virtual ~HTTPConnectionBase() = default;

    // Whether the worker has stepped since the connection was created.
    virtual bool isRunning() = 0;
    virtual int getState() = 0;
    // The pending error text, handed out once; null when none is pending.
    // The text stays valid until the owner's next call of getError.
    virtual const char* getError() = 0;
    // Each of these four returns whether the call was accepted in the
    // connection's state; a refused call leaves an error pending.
    virtual bool connect() = 0;
    virtual bool disconnect() = 0;
    virtual bool send(const char* bytes, int length) = 0;
    // Hands out the answer (the caller frees it with delete[]), NUL-terminated
    // after length bytes; null and 0 when there is none.
    virtual bool receive(char*& buffer, int& length) = 0;
    virtual int getReceivedSize() = 0;
    virtual void setComplete() = 0;
    virtual bool isComplete() = 0;

protected:
    std::atomic<int> publicState{0};
};

} // namespace Fm3
