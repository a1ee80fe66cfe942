/*
 * Calls getrandom until the buffer is full. With flags 0 it may wait until the kernel's source is
 * ready; a count of 0 succeeds without a call.
 */
#include "compat/os/SystemRandom.h"

#include <cerrno>
#include <sys/random.h>

namespace Fm3
{

bool ReadSystemRandom(void* buffer, std::size_t count)
{
    unsigned char* bytes = static_cast<unsigned char*>(buffer);
    std::size_t done = 0;
    while (done < count)
    {
        const ssize_t got = getrandom(bytes + done, count - done, 0);
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

} // namespace Fm3
