#include "compat/os/FileLock.h"

#include <cerrno>
#include <fcntl.h>

namespace Fm3
{

FileLockResult LockFile(int descriptor, bool exclusive)
{
    struct flock lock = {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, however far the file grows
    int result;
    do
    {
        result = fcntl(descriptor, F_OFD_SETLK, &lock);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return FileLockResult::Taken;
    return errno == EAGAIN || errno == EACCES ? FileLockResult::Busy : FileLockResult::Unsupported;
}

} // namespace Fm3
