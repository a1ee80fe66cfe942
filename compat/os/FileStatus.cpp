/*
 * Tells whether stat succeeds on a path, following symbolic links.
 */
#include "compat/os/FileStatus.h"

#include <sys/stat.h>

namespace Fm3
{

bool QueryFileStatus(const char* path)
{
    struct stat info;
    return path && ::stat(path, &info) == 0;
}

} // namespace Fm3
