/*
 * Writes seed files with no state kept between calls, since each write looks up FM_FUZZ_SEEDS
 * again.
 */
#include "FuzzSeeds.h"

#include <cstdio>
#include <cstdlib>
#include <sys/stat.h>

namespace FuzzSeeds
{

std::string Directory()
{
    const char* seeds = std::getenv("FM_FUZZ_SEEDS");
    if (!seeds || !*seeds)
        return std::string();
    ::mkdir(seeds, 0755);
    return seeds;
}

void Write(const std::string& fileName, const void* bytes, std::size_t length)
{
    const std::string directory = Directory();
    if (directory.empty())
        return;
    const std::string path = directory + "/" + fileName;
    // An existing seed of the same name is overwritten; a file that cannot be opened is skipped
    // silently.
    if (std::FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes, 1, length, file);
        std::fclose(file);
    }
}

} // namespace FuzzSeeds
