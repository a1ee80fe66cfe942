// Fuzzes the packet archive reader with the descrambled archive (u32 raw
// length and bzip2 stream), once without a packet as the "install" mode reads
// it and once against a packet of two files, the writing replaced by a
// recorder. Whatever the bytes, the reader either refuses them and hands the
// writer nothing, or hands it files that all lie under the install folder,
// each once, within the data; against the packet only listed files, all of
// them, whose installed forms give the packet's hash.

#include "FuzzSeeds.h"

#include "tools/packet/InstalledForm.h"
#include "tools/packet/PacketArchive.h"
#include "tools/packet/PacketArchiveWriter.h"
#include "tools/packet/PacketDigest.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace Fm3;

namespace
{

// Archives stating more raw data are left to the tests: filling hundreds of
// MiB under the sanitizers only makes the run slow.
const std::uint32_t FuzzRawLimit = 8u << 20;

void Check(bool condition)
{
    if (!condition)
        __builtin_trap();
}

class Recorder : public ArchiveFileWriter
{
public:
    bool WriteFiles(const std::vector<ArchiveFile>& files, std::string&) override
    {
        ++calls;
        for (const ArchiveFile& file : files)
        {
            Check(file.data != nullptr || file.size == 0);
            written.emplace_back(file.path, std::string(file.data ? file.data : "", file.size));
        }
        return true;
    }
    void Skip(const std::string& path) override { skipped.push_back(path); }

    int calls = 0;
    std::vector<std::pair<std::string, std::string>> written;
    std::vector<std::string> skipped;
};

// The descrambled archive of the files, laid out by the archive writer.
std::string Archive(const std::vector<PacketFile>& files)
{
    std::string raw, packed, errorText;
    int bzip2Error = 0;
    if (!PacketArchiveWriter::Raw(files, raw, errorText) ||
        !PacketArchiveWriter::Pack(raw, packed, bzip2Error))
        __builtin_trap();
    return packed;
}

const std::vector<PacketFile> PacketFiles = {{"data/a.txt", "alpha\n"}, {"game.exe", "MZ program"}};
PacketListing packet;

void WriteSeeds()
{
    const std::vector<std::vector<PacketFile>> seeds = {
        PacketFiles,
        {{"data/a.txt", "alpha\n"}, {"extra/b.txt", "not listed"}, {"game.exe", "MZ program"}},
        {},
        {{"a/b/c.dat", std::string(300, 'c')}, {"game", ""}, {"x.so", "lib"}},
        {{"../x", "escaped"}},
        {{"data/a.txt", "alpha\n"}, {"data/a.txt", "alpha\n"}},
    };
    int n = 0;
    for (const auto& files : seeds)
        FuzzSeeds::Write("archive" + std::to_string(n++) + ".gar", Archive(files));
}

void Verify(const Recorder& recorder, bool ok, const std::string& errorText, bool withPacket)
{
    if (!ok && recorder.calls == 0)
    {
        Check(!errorText.empty());
        Check(recorder.skipped.empty());
        return;
    }
    Check(ok && recorder.calls == 1 && errorText.empty());
    std::set<std::string> seen;
    std::size_t total = 0;
    for (const auto& file : recorder.written)
    {
        Check(IsSafeArchivePath(file.first) && file.first.size() <= MaxArchivePathLength);
        Check(seen.insert(file.first).second);
        total += file.second.size();
    }
    Check(total <= MaxArchiveRawLength);
    if (!withPacket)
    {
        Check(recorder.skipped.empty());
        return;
    }
    Check(recorder.written.size() == PacketFiles.size());
    // The packet hash binds the listed files' paths, sizes and contents in
    // the order listed.
    std::map<std::string, std::string> contents(recorder.written.begin(), recorder.written.end());
    PacketDigest digest;
    for (const std::string& path : packet.files)
        digest.AddContent(path, contents[path].data(), contents[path].size());
    const std::string hex = digest.Hex();
    Check(hex == packet.hash);
    for (const std::string& path : recorder.skipped)
        Check(path != PacketFiles[0].path && path != PacketFiles[1].path);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    packet.hash = PacketHash(PacketFiles);
    for (const PacketFile& file : PacketFiles)
        packet.files.push_back(file.path);
    WriteSeeds();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size >= 4 && (static_cast<std::uint32_t>(data[0]) | (static_cast<std::uint32_t>(data[1]) << 8) |
                      (static_cast<std::uint32_t>(data[2]) << 16) |
                      (static_cast<std::uint32_t>(data[3]) << 24)) > FuzzRawLimit)
        return 0;
    const char* bytes = reinterpret_cast<const char*>(data);
    for (const bool withPacket : {false, true})
    {
        Recorder recorder;
        std::string errorText;
        const bool ok =
            ExtractPacketArchive(bytes, size, errorText, withPacket ? &packet : nullptr, recorder);
        Verify(recorder, ok, errorText, withPacket);
    }
    return 0;
}
