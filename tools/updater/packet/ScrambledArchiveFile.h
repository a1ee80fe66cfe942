#pragma once

#include "engine/crypto/FileScrambler.h"
#include "tools/packet/PacketArchive.h"

#include <cstdio>
#include <string>

namespace Fm3
{

// A packet archive as it lies on the disk, scrambled with its archive name
// as key: read front to back in pieces and descrambled as it is read, never
// held whole.
class ScrambledArchiveFile : public ArchiveSource
{
public:
    // key: the archive name the file was scrambled with.
    ScrambledArchiveFile(const std::string& path, const std::string& key);
    ~ScrambledArchiveFile() override;

    ScrambledArchiveFile(const ScrambledArchiveFile&) = delete;
    ScrambledArchiveFile& operator=(const ScrambledArchiveFile&) = delete;

    // Whether the file could be opened and its size read.
    bool IsOpen() const { return file != nullptr; }

    std::uint64_t Size() const override { return size; }
    bool Read(char* buffer, std::size_t want, std::size_t& got) override;

private:
    std::FILE* file = nullptr;
    std::uint64_t size = 0;
    FileScrambler scrambler;
};

} // namespace Fm3
