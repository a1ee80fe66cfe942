#include "tools/updater/config/UpdaterConfig.h"

#include "engine/crypto/FileScrambler.h"
#include "engine/foundation/core/SystemCalls.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace Fm3
{

bool ReadUpdaterConfig(const char* path, String& text)
{
    char* buffer = nullptr;
    int size = 0;
    if (!path || !SystemCalls::Load(path, buffer, size))
        return false;
    ScrambleData(String(path), buffer, size);
    text = String(size, buffer);
    SystemCalls::Deallocate(buffer);
    return true;
}

bool WriteUpdaterConfig(const char* path, const String& text)
{
    if (!path || !*path)
        return false;
    std::string scrambled(text.GetText() ? text.GetText() : "", static_cast<std::size_t>(text.GetLength()));
    ScrambleData(String(path), scrambled.data(), static_cast<int>(scrambled.size()));

    std::string temporary = std::string(path) + ".XXXXXX";
    const int file = mkstemp(temporary.data());
    if (file < 0)
        return false;
    bool written = fchmod(file, 0644) == 0;
    std::size_t done = 0;
    while (written && done < scrambled.size())
    {
        const ssize_t put = write(file, scrambled.data() + done, scrambled.size() - done);
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            written = false;
        else
            done += static_cast<std::size_t>(put);
    }
    written = fsync(file) == 0 && written;
    written = close(file) == 0 && written;
    if (written && rename(temporary.c_str(), path) == 0)
        return true;
    unlink(temporary.c_str());
    return false;
}

} // namespace Fm3
