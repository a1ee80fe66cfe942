/*
 * Walks the descriptors 0 to 2 and fills the closed ones from /dev/null, for reading on 0 and for
 * writing on the others.
 */
#include "compat/os/StandardStreams.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Fm3
{

bool OpenStandardStreams()
{
    bool complete = true;
    // The upward order matters: open returns this number only when the lower ones are taken.
    for (int descriptor = 0; descriptor <= 2; ++descriptor)
    {
        if (fcntl(descriptor, F_GETFD) >= 0 || errno != EBADF)
            continue;
        // The lowest free descriptor is the one just found closed.
        int opened;
        do
        {
            opened = open("/dev/null", descriptor == 0 ? O_RDONLY : O_WRONLY);
        } while (opened < 0 && errno == EINTR);
        if (opened != descriptor)
        {
            if (opened >= 0)
                close(opened);
            complete = false;
        }
    }
    return complete;
}

} // namespace Fm3
