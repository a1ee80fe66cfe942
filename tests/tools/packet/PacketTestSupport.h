#pragma once

// Test support of the packet archives: archives in their descrambled form
// (u32 raw length and bzip2 stream) made by the archive writer from chosen
// files or raw data, and a writer that records what the reader hands it.

#include "tools/packet/PacketArchive.h"
#include "tools/packet/PacketArchiveWriter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace PacketTest
{

inline void PutU32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Raw archive data of the files in order, as the archive writer lays it out
// (it checks the lengths only, so escaping paths and a file twice pass).
inline std::string RawArchive(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::vector<Fm3::PacketFile> packetFiles;
    for (const auto& file : files)
        packetFiles.push_back({file.first, file.second});
    std::string raw, errorText;
    EXPECT_TRUE(Fm3::PacketArchiveWriter::Raw(packetFiles, raw, errorText)) << errorText;
    return raw;
}

// The descrambled archive of raw data: the u32 raw length and the bzip2
// stream.
inline std::string Descrambled(const std::string& raw)
{
    std::string packed;
    int bzip2Error = 0;
    EXPECT_TRUE(Fm3::PacketArchiveWriter::Pack(raw, packed, bzip2Error)) << bzip2Error;
    return packed;
}

// Records the files and skipped names it is handed; fails when told to.
class RecordingWriter : public Fm3::ArchiveFileWriter
{
public:
    bool WriteFiles(const std::vector<Fm3::ArchiveFile>& files, std::string& errorText) override
    {
        ++calls;
        for (const Fm3::ArchiveFile& file : files)
            written.emplace_back(file.path, std::string(file.data, file.size));
        if (fail)
            errorText += "cannot write";
        return !fail;
    }
    void Skip(const std::string& path) override { skipped.push_back(path); }

    int calls = 0;
    std::vector<std::pair<std::string, std::string>> written;
    std::vector<std::string> skipped;
    bool fail = false;
};

} // namespace PacketTest
