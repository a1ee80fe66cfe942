#pragma once

#include "tools/packet/PacketArchive.h"

#include <cstdint>
#include <string>
#include <vector>

namespace Fm3
{

// Keeps the files an archive's check unpacks in memory, so that a packet
// that holds is written from them and not unpacked a second time: while the
// reader checks the archive against its packet, nothing reaches the disk. Only
// as much as its limit is kept; an archive whose files are larger (as a
// bomb's are) is checked with nothing kept, and must be unpacked again to be
// written. The memory it takes is bounded by its limit.
class HeldPacketFiles : public ArchiveFileSink
{
public:
    explicit HeldPacketFiles(std::uint64_t limit) : limit(limit) {}

    bool BeginFile(const std::string& path, std::uint64_t size, std::string& errorText) override;
    bool WriteFile(const char* data, std::size_t size, std::string& errorText) override;
    bool EndFile(std::string& errorText) override;
    bool Commit(std::string& errorText) override;
    void Discard() override;
    void Skip(const std::string& path) override;

    // Whether the archive held (Commit came) and every file it handed over
    // was kept.
    bool HoldsEverything() const { return committed && !overflowed; }
    // Hands the kept files to sink in the order they came, then the skipped
    // names, then commits it, as the reader would have; false with errorText
    // appended to when the sink refuses (it was then told to Discard).
    bool HandTo(ArchiveFileSink& sink, std::string& errorText) const;

private:
    struct File
    {
        std::string path;
        std::string bytes;
    };

    std::uint64_t limit;
    std::uint64_t kept = 0;
    std::vector<File> files;
    std::vector<std::string> skipped;
    bool overflowed = false;
    bool committed = false;
};

} // namespace Fm3
