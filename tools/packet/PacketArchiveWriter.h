#pragma once

#include "tools/packet/PacketArchive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Fm3
{

// Writes the packet archives (".gar") the updater installs.
//
// Raw data: the directory of {u32 little-endian offset of the file's content
// from the start of the raw data, the path and a NUL} in content order, the
// end marker (u32 0 and a NUL), then the contents back to back. Stored form:
// the u32 little-endian raw length and a bzip2 stream of the raw data (block
// size 9, work factor 30), the whole scrambled with the file scrambler keyed
// by the archive's file name.
class PacketArchiveWriter
{
public:
    // The directory and its end marker of an archive whose files have these
    // paths and sizes, in this order; the contents follow it. False with
    // errorText set when a path is longer than MaxArchivePathLength or the
    // raw data would pass MaxArchiveRawLength, which the reader refuses.
    static bool Directory(const std::vector<std::string>& paths, const std::vector<std::uint64_t>& sizes,
                          std::string& directory, std::string& errorText);

    // The raw data of an archive holding the files in order: Directory and
    // the contents. False with errorText set when Directory refuses.
    static bool Raw(const std::vector<PacketFile>& files, std::string& raw, std::string& errorText);

    // The error code Pack gives for raw data that packs so small that the
    // reader would refuse its stream (MaxRawLengthFor).
    static constexpr int ExpansionTooLarge = -100;

    // The descrambled form of the raw data: the u32 raw length and the bzip2
    // stream. False with the bzip2 error code when compression fails, or
    // ExpansionTooLarge.
    static bool Pack(const std::string& raw, std::string& packed, int& bzip2Error);

    // The stored form of the raw data under the archive's file name (without
    // any folder): Pack, scrambled with that name as key. False with the
    // bzip2 error code when compression fails.
    static bool Store(const std::string& archiveName, const std::string& raw, std::string& stored,
                      int& bzip2Error);
};

} // namespace Fm3
