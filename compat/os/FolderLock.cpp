/*
 * Opens the folder itself and tries a non-blocking exclusive flock on the descriptor, which the
 * returned object then owns until its destructor closes it.
 */
#include "compat/os/FolderLock.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace Fm3
{

FolderLock* FolderLock::Create(const std::string& folder, bool& busy, std::string* problem)
{
    busy = false;
    if (problem)
        problem->clear();
    int descriptor;
    do
    {
        descriptor = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    } while (descriptor < 0 && errno == EINTR);
    if (descriptor < 0)
    {
        if (problem)
            *problem = std::strerror(errno);
        return nullptr;
    }
    int result;
    do
    {
        result = flock(descriptor, LOCK_EX | LOCK_NB);
    } while (result != 0 && errno == EINTR);
    if (result == 0)
        return new FolderLock(descriptor);
    // errno is used up before close, which may change it. A folder that is merely busy leaves
    // problem empty.
    busy = errno == EWOULDBLOCK;
    if (problem && !busy)
        *problem = std::strerror(errno);
    close(descriptor);
    return nullptr;
}

FolderLock::~FolderLock()
{
    close(file);
}

} // namespace Fm3
