#include "tools/updater/engine/PacketDownloadFile.h"

#include "tools/updater/shell/DiskFaults.h"
#include "tools/updater/shell/UpdaterFiles.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace Fm3
{

PacketDownloadFile::PacketDownloadFile(std::string given) : path(std::move(given))
{
    // Whatever lies at its name goes first, never followed: a link someone
    // left there (to a file outside, or nowhere), a folder. The file is then
    // a new one of this run's own.
    if (!RemoveEntry(path))
    {
        error.store(errno != 0 ? errno : EEXIST);
        return;
    }
    descriptor = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (descriptor < 0)
        error.store(errno);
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
        error.store(errno);
        failed.store(true);
        return false;
    }
    return true;
}

bool PacketDownloadFile::writeBody(const char* bytes, int length)
{
    if (length > 0 && !DiskFaults::WriteAll(descriptor, bytes, static_cast<std::size_t>(length), path))
    {
        error.store(errno);
        failed.store(true);
        return false;
    }
    return true;
}

} // namespace Fm3
