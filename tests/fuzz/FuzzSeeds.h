#pragma once

// Seed corpus support of the fuzz targets: with FM_FUZZ_SEEDS naming a
// directory, each target writes its generated seeds there before the run.

#include <string>

namespace FuzzSeeds
{

// The seed directory (created when missing), or empty when none is asked for.
std::string Directory();

// Writes one seed file into the directory; nothing without a directory.
void Write(const std::string& fileName, const void* bytes, std::size_t length);
inline void Write(const std::string& fileName, const std::string& bytes)
{
    Write(fileName, bytes.data(), bytes.size());
}

} // namespace FuzzSeeds
