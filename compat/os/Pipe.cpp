/*
 * Creates pipe pairs and moves bytes through them, repeating calls that a signal interrupts. A
 * reader asks PeekPipe for a byte count and passes it to ReadPipe. A writer calls WritePipe, which
 * alternates poll and small writes until everything is sent or its time is up, under a guard that
 * turns a lost reader into a plain false.
 */
#include "compat/os/Pipe.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <limits.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

namespace
{

// Blocks SIGPIPE on this thread for the lifetime of the guard; a SIGPIPE that
// a failed write raised meanwhile is taken off the pending set before the old
// mask comes back, so it is never delivered.
class SigpipeGuard
{
public:
    SigpipeGuard()
    {
        sigset_t pipeOnly;
        sigemptyset(&pipeOnly);
        sigaddset(&pipeOnly, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE that was pending before the guard is not its own, so the destructor then
        // leaves the pending set alone.
        wasPending = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeOnly, &oldMask);
    }

    ~SigpipeGuard()
    {
        if (raised && !wasPending)
        {
            sigset_t pipeOnly;
            sigemptyset(&pipeOnly);
            sigaddset(&pipeOnly, SIGPIPE);
            const timespec zero{0, 0};
            // The zero timeout returns at once when nothing is pending, as when poll reported the
            // broken pipe and no write took place.
            while (sigtimedwait(&pipeOnly, nullptr, &zero) == -1 && errno == EINTR)
            {
            }
        }
        pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    }

    void NoteBrokenPipe() { raised = true; }

private:
    sigset_t oldMask;
    bool wasPending = false;
    bool raised = false;
};

using SteadyClock = std::chrono::steady_clock;

} // namespace

bool CreatePipe(int& readEnd, int& writeEnd)
{
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0)
    {
        readEnd = InvalidPipe;
        writeEnd = InvalidPipe;
        return false;
    }
    readEnd = ends[0];
    writeEnd = ends[1];
    return true;
}

bool PeekPipe(int readEnd, int& available)
{
    available = 0;
    struct stat info;
    // FIONREAD also answers for descriptors such as sockets, so the type is tested first.
    if (readEnd < 0 || fstat(readEnd, &info) != 0 || !S_ISFIFO(info.st_mode))
        return false;
    int count = 0;
    if (ioctl(readEnd, FIONREAD, &count) != 0 || count < 0)
        return false;
    // A count of 0 can mean an empty pipe or one whose writer has gone, and only poll tells them
    // apart. With bytes left, poll is skipped, so the rest can still be read after the writer
    // closes.
    if (count == 0)
    {
        pollfd probe{readEnd, POLLIN, 0};
        int ready;
        do
        {
            ready = poll(&probe, 1, 0);
        } while (ready < 0 && errno == EINTR);
        if (ready < 0 || (ready > 0 && (probe.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0))
            return false;
    }
    available = count;
    return true;
}

int ReadPipe(int readEnd, char* buffer, int count)
{
    if (readEnd < 0 || count < 0 || (count > 0 && !buffer))
        return -1;
    int done = 0;
    while (done < count)
    {
        const ssize_t n = read(readEnd, buffer + done, static_cast<size_t>(count - done));
        if (n < 0 && errno == EINTR)
            continue;
        // Bytes already in the buffer win over a later error: their count is returned, and -1 only
        // when there are none.
        if (n < 0)
            return done > 0 ? done : -1;
        if (n == 0)
            break;
        done += static_cast<int>(n);
    }
    return done;
}

bool WritePipe(int writeEnd, const char* data, int count, int timeoutMilliseconds)
{
    if (writeEnd < 0 || count < 0 || (count > 0 && !data))
        return false;
    SigpipeGuard guard;
    const SteadyClock::time_point deadline =
        SteadyClock::now() + std::chrono::milliseconds(timeoutMilliseconds < 0 ? 0 : timeoutMilliseconds);
    int done = 0;
    while (done < count)
    {
        // Room for PIPE_BUF bytes is what poll promises, so chunks of that
        // size never block once the pipe reports itself writable.
        int wait = -1;
        if (timeoutMilliseconds >= 0)
        {
            // The wait is worked out anew in each round, so the limit covers the whole write and
            // not each chunk. With a limit of 500 and 120 ms gone, poll waits about 380 ms.
            const auto left =
                std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now()).count();
            wait = left > 0 ? static_cast<int>(left) : 0;
        }
        pollfd probe{writeEnd, POLLOUT, 0};
        const int ready = poll(&probe, 1, wait);
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero means the time ran out. Earlier chunks may already be in the pipe, so false does
        // not mean that nothing was sent.
        if (ready <= 0)
            return false;
        if ((probe.revents & (POLLERR | POLLHUP | POLLNVAL)) != 0)
        {
            guard.NoteBrokenPipe();
            return false;
        }
        // With a PIPE_BUF of 4096, a count of 10000 goes out as 4096, 4096 and 1808 bytes.
        const int chunk = count - done < PIPE_BUF ? count - done : PIPE_BUF;
        const ssize_t n = write(writeEnd, data + done, static_cast<size_t>(chunk));
        if (n < 0 && (errno == EINTR || errno == EAGAIN))
            continue;
        if (n < 0)
        {
            if (errno == EPIPE)
                guard.NoteBrokenPipe();
            return false;
        }
        done += static_cast<int>(n);
    }
    return true;
}

void ClosePipe(int& end)
{
    if (end >= 0)
        close(end);
    // Marking the end invalid makes a second call harmless; otherwise it could close an unrelated
    // file that had been given the same number.
    end = InvalidPipe;
}

} // namespace Fm3
