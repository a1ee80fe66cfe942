#pragma once

#include <cstdio>
#include <mutex>

namespace Fm3
{

// The trace file of a connection library. Every line is
// "(<identity in lowercase hex>) <text> (clock:<milliseconds>)", flushed at
// once; the identity is the connection's address, 0 for the library itself,
// and the clock the monotonic tick count. Lines are written only while the
// file is open; one lock keeps lines of different threads whole.
class HTTPTrace
{
public:
    HTTPTrace() = default;
    ~HTTPTrace();

    HTTPTrace(const HTTPTrace&) = delete;
    HTTPTrace& operator=(const HTTPTrace&) = delete;

    // Opens the file for writing, emptying it. False when it cannot be
    // opened.
    bool Open(const char* fileName);
    void Close();
    bool IsOpen();

    void Write(const void* identity, const char* text);
    void Format(const void* identity, const char* format, ...) __attribute__((format(printf, 3, 4)));

private:
    void WriteLocked(const void* identity, const char* text);

    std::mutex lock;
    std::FILE* file = nullptr;
};

} // namespace Fm3
