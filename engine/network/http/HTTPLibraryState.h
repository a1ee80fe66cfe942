#pragma once

#include "engine/network/http/HTTPTrace.h"
#include "engine/network/http/HTTPWorkerList.h"

#include <atomic>
#include <mutex>

namespace Fm3
{

// The state of one connection library: its trace, its live connections with
// their workers, the lock of its socket calls and its started flag. Each
// library keeps one set for all its connections, never destroyed, so that
// workers still ending at program exit find it; the class name appears in the
// library's trace lines (">HTTPConnection::connect").
class HTTPLibraryState
{
public:
    explicit HTTPLibraryState(const char* className) : className(className) {}

    HTTPLibraryState(const HTTPLibraryState&) = delete;
    HTTPLibraryState& operator=(const HTTPLibraryState&) = delete;

    const char* ClassName() const { return className; }

    HTTPTrace trace;
    HTTPWorkerList workers;
    // Every socket call and the connected-state query of every connection.
    std::mutex socketLock;
    std::atomic<bool> started{false};

private:
    const char* className;
};

} // namespace Fm3
