#include "tools/updater/engine/PacketDownloadFile.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Fm3
{

PacketDownloadFile::PacketDownloadFile(std::string given) : path(std::move(given))
{
    // Not through a link someone left in its place.
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
}

PacketDownloadFile::~PacketDownloadFile()
{
    if (descriptor < 0)
        return;
    ::close(descriptor);
    ::unlink(path.c_str());
}

bool PacketDownloadFile::beginBody()
{
    if (descriptor < 0 || ::ftruncate(descriptor, 0) != 0 || ::lseek(descriptor, 0, SEEK_SET) != 0)
    {
        failed.store(true);
        return false;
    }
    return true;
}

bool PacketDownloadFile::writeBody(const char* bytes, int length)
{
    while (length > 0)
    {
        const ssize_t written = ::write(descriptor, bytes, static_cast<std::size_t>(length));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
        {
            if (written < 0 && (errno == ENOSPC || errno == EDQUOT))
                diskFull.store(true);
            failed.store(true);
            return false;
        }
        bytes += written;
        length -= static_cast<int>(written);
    }
    return true;
}

} // namespace Fm3
