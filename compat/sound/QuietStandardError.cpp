/*
 * Swaps descriptor 2 for /dev/null in the constructor and puts the saved duplicate back in the
 * destructor; saved stays -1 when nothing was swapped.
 */
#include "compat/sound/QuietStandardError.h"

#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace Fm3
{

QuietStandardError::QuietStandardError()
{
    std::fflush(stderr);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (null < 0)
        return;
    saved = ::fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 3);
    if (saved >= 0 && ::dup2(null, STDERR_FILENO) < 0)
    {
        ::close(saved);
        saved = -1;
    }
    ::close(null);
}

QuietStandardError::~QuietStandardError()
{
    if (saved < 0)
        return;
    // Flushed before the swap, so that text still buffered goes to /dev/null.
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
}

} // namespace Fm3
