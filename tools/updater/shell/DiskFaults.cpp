/*
 * Puts a replaceable check in front of renames and writes. One process-wide hook pointer is asked
 * first, and a nonzero answer becomes the errno of a failed step. Rename and WriteAll ask it
 * themselves, while Reach passes the answer to a caller that carries out the step on its own.
 */
#include "tools/updater/shell/DiskFaults.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <unistd.h>

namespace Fm3
{

namespace
{

// Read on the connection's worker thread too (the download's writes).
std::atomic<DiskFaults::Hook> installedHook{nullptr};

int Injected(DiskFaults::Step step, const std::string& path, std::size_t bytes = 0)
{
    // Loaded once into a local, so a SetHook(nullptr) on another thread cannot slip in between the
    // test and the call.
    const DiskFaults::Hook hook = installedHook.load();
    return hook ? hook(step, path, bytes) : 0;
}

} // namespace

void DiskFaults::SetHook(Hook hook)
{
    installedHook.store(hook);
}

int DiskFaults::Reach(Step step, const std::string& path)
{
    return Injected(step, path);
}

int DiskFaults::Rename(const std::string& from, const std::string& to)
{
    if (const int error = Injected(Step::Rename, to))
    {
        errno = error;
        return -1;
    }
    return std::rename(from.c_str(), to.c_str());
}

bool DiskFaults::WriteAll(int file, const char* data, std::size_t size, const std::string& path)
{
    std::size_t done = 0;
    while (done < size)
    {
        // Asked on each pass with the bytes still left: if 4 of 10 bytes get written, the hook
        // sees 10 and then 6.
        if (const int error = Injected(Step::Write, path, size - done))
        {
            errno = error;
            return false;
        }
        const ssize_t put = ::write(file, data + done, size - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
        {
            if (put == 0)
                errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(put);
    }
    return true;
}

bool IsDiskFull(int error)
{
    return error == ENOSPC || error == EDQUOT || error == EFBIG;
}

} // namespace Fm3
