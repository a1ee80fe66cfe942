/*
 * Replaces a program file by writing a temporary one and renaming it over the target.
 */
#include "tools/updater/engine/ProgramFile.h"

#include <cerrno>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

bool WriteProgramFile(const std::string& path, const char* data, std::size_t size)
{
    if (path.empty())
    {
        errno = ENOENT;
        return false;
    }
    // Made in the same folder, because rename cannot cross file systems.
    std::string temporary = path + ".XXXXXX";
    const int file = mkstemp(temporary.data());
    if (file < 0)
        return false;
    bool written = true;
    std::size_t done = 0;
    while (written && done < size)
    {
        const ssize_t put = write(file, data + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            written = false;
        else
            done += static_cast<std::size_t>(put);
    }
    // mkstemp creates the file for its owner alone, hence the mode change; syncing before the
    // rename puts the bytes on disk first.
    written = written && fchmod(file, 0755) == 0 && fsync(file) == 0;
    int error = errno;
    // close comes first in the expression, so the descriptor is released even after a failed
    // write.
    written = close(file) == 0 && written;
    if (written && rename(temporary.c_str(), path.c_str()) == 0)
        return true;
    error = errno != 0 ? errno : error;
    unlink(temporary.c_str());
    // Restored because unlink may overwrite errno.
    errno = error;
    return false;
}

} // namespace Fm3
