#pragma once

#include <cstdio>
#include <mutex>

namespace Fm3
{

// The trace file of a connection library. Every line is
// "(<identity in lowercase hex>) <text> (clock:<milliseconds>)", flushed at
// once; the identity is the connection's address, 0 for the library itself,
// and the clock the monotonic tick count. Lines are written only while the
// trace is open.
//
// Traces opened on the same file name share one handle and one lock, so that
// two libraries tracing to the same file keep each other's lines whole: only
// the first opening empties the file, and the handle is closed when the last
// trace using it closes.
class HTTPTrace
{
public:
    HTTPTrace() = default;
    ~HTTPTrace();

    HTTPTrace(const HTTPTrace&) = delete;
    HTTPTrace& operator=(const HTTPTrace&) = delete;

    // Opens the file for writing, emptying it unless another trace has it
    // open already. False when it cannot be opened or is no regular file
    // (a folder, a named pipe or a device in its place is refused with an
    // error in the log, without blocking).
    bool Open(const char* fileName);
    void Close();
    bool IsOpen();

    void Write(const void* identity, const char* text);
    void Format(const void* identity, const char* format, ...) __attribute__((format(printf, 3, 4)));

    struct SharedFile;

private:
    void CloseLocked();

    SharedFile* shared = nullptr;
};

} // namespace Fm3
