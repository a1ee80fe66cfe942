#include "engine/foundation/log/StartupReport.h"

#include "compat/os/ProcessInfo.h"

#include <atomic>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace Fm3
{

namespace
{

std::atomic<bool> failureTold{false};
std::atomic<bool> noOptionsTold{false};

void WriteLine(const char* format, va_list arguments)
{
    va_list copy;
    va_copy(copy, arguments);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text;
    if (length > 0)
    {
        text.resize(static_cast<std::size_t>(length) + 1);
        std::vsnprintf(text.data(), text.size(), format, arguments);
        text.resize(static_cast<std::size_t>(length));
    }

    const std::string line = GetProgramName() + ": " + text + "\n";
    std::size_t done = 0;
    while (done < line.size())
    {
        const ssize_t written = ::write(STDERR_FILENO, line.data() + done, line.size() - done);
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
