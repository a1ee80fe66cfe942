/*
 * Reads a scrambled file in pieces and descrambles each in place. There is no way back to the
 * start, so a second pass needs a new object.
 */
#include "tools/updater/packet/ScrambledArchiveFile.h"

#include <sys/stat.h>

namespace Fm3
{

ScrambledArchiveFile::ScrambledArchiveFile(const std::string& path, const std::string& key)
    : scrambler(String(key.c_str()))
{
    file = std::fopen(path.c_str(), "rb");
    struct stat status
    {
    };
    // The open handle is asked, not the path, so type and size belong to the very file that is
    // read. A folder or a pipe counts as not open.
    if (file && (::fstat(::fileno(file), &status) != 0 || !S_ISREG(status.st_mode)))
    {
        std::fclose(file);
        file = nullptr;
    }
    if (file)
        size = static_cast<std::uint64_t>(status.st_size);
}

ScrambledArchiveFile::~ScrambledArchiveFile()
{
    if (file)
        std::fclose(file);
}

bool ScrambledArchiveFile::Read(char* buffer, std::size_t want, std::size_t& got)
{
    got = 0;
    if (!file)
        return false;
    got = std::fread(buffer, 1, want, file);
    if (std::ferror(file))
        return false;
    scrambler.Apply(buffer, got);
    return true;
}

} // namespace Fm3
