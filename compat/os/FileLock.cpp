/*
 * Turns a lock request into one fcntl record lock over the whole file; the waiting and the
 * non-waiting entry point differ only in the command they pass.
 */
#include "compat/os/FileLock.h"

#include <cerrno>
#include <fcntl.h>

namespace Fm3
{

namespace
{

FileLockResult Lock(int descriptor, bool exclusive, int command)
{
    // Zeroing also sets l_pid to 0, which the F_OFD_ commands require: with another value they
    // fail with EINVAL.
    struct flock lock = {};
    lock.l_type = exclusive ? F_WRLCK : F_RDLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0; // to the end, however far the file grows
    int result;
    do
    {
        result = fcntl(descriptor, command, &lock);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return FileLockResult::Taken;
    return errno == EAGAIN || errno == EACCES ? FileLockResult::Busy : FileLockResult::Unsupported;
}

} // namespace

FileLockResult LockFile(int descriptor, bool exclusive)
{
    return Lock(descriptor, exclusive, F_OFD_SETLK);
}

FileLockResult WaitForFileLock(int descriptor, bool exclusive)
{
    return Lock(descriptor, exclusive, F_OFD_SETLKW);
}

} // namespace Fm3
