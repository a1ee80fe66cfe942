/*
 * Writes one-line start-up messages straight to standard error, with two process-wide flags
 * deciding which still appear. The public functions consult or set the flags, then hand their
 * arguments to WriteLine, which builds the line in a stack buffer. Plain failures and missing
 * options share one flag, so the first of either kind silences later ones of both.
 */
#include "engine/foundation/log/StartupReport.h"

#include "compat/os/ProcessInfo.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <new>
#include <string>
#include <unistd.h>

namespace Fm3
{

namespace
{

std::atomic<bool> failureTold{false};
std::atomic<bool> noOptionsTold{false};

// The line is made without the heap where it can be: it may tell that
// memory ran out.
void WriteLine(const char* format, va_list arguments)
{
    char line[8192];
    int used = 0;
    try
    {
        used = std::snprintf(line, sizeof line, "%s: ", GetProgramName().c_str());
    }
    catch (const std::bad_alloc&)
    {
        // The C library already holds this name, so using it needs no allocation.
        used = std::snprintf(line, sizeof line, "%s: ", program_invocation_short_name);
    }
    const int room = static_cast<int>(sizeof line) - 1; // the line feed's
    // snprintf returns the length it wanted, so a cut name is brought back to 8191, keeping the
    // last byte for the line feed.
    used = used < 0 ? 0 : (used > room ? room : used);
    const int length =
        std::vsnprintf(line + used, static_cast<std::size_t>(room - used) + 1, format, arguments);
    if (length > 0)
        used += length < room - used ? length : room - used;
    line[used++] = '\n';

    std::size_t done = 0;
    while (done < static_cast<std::size_t>(used))
    {
        // A write may take only part of the line; the loop goes on from there, retries after a
        // signal and gives up on other errors.
        const ssize_t written = ::write(STDERR_FILENO, line + done, static_cast<std::size_t>(used) - done);
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            break;
        done += static_cast<std::size_t>(written);
    }
}

} // namespace

void ReportStartupFailure(const char* format, ...)
{
    // Testing and setting in one exchange lets only one of several threads report; a null format
    // returns before it and leaves the flag unset.
    if (!format || failureTold.exchange(true))
        return;
    va_list arguments;
    va_start(arguments, format);
    WriteLine(format, arguments);
    va_end(arguments);
}

void ReportNoOptions(const char* format, ...)
{
    if (!format)
        return;
    noOptionsTold.store(true);
    va_list arguments;
    va_start(arguments, format);
    WriteLine(format, arguments);
    va_end(arguments);
}

void ReportMissingOption(const char* format, ...)
{
    // The no-options check comes before the exchange, so a silenced call does not use up the one
    // failure report.
    if (!format || noOptionsTold.load() || failureTold.exchange(true))
        return;
    va_list arguments;
    va_start(arguments, format);
    WriteLine(format, arguments);
    va_end(arguments);
}

void ForgetStartupReports()
{
    failureTold.store(false);
    noOptionsTold.store(false);
}

void ReportStartupProblem(const char* format, ...)
{
    if (!format)
        return;
    va_list arguments;
    va_start(arguments, format);
    WriteLine(format, arguments);
    va_end(arguments);
}

} // namespace Fm3
