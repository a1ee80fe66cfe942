#include "tools/packet/PacketArchive.h"

#include "engine/foundation/codec/Sha256.h"
#include "tools/packet/InstalledForm.h"
#include "tools/packet/PacketDigest.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <set>

namespace Fm3
{

namespace
{

const char* const BadHeader = "Bad Archive Header";

std::uint32_t ReadU32(const char* at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

// Decompresses the bzip2 stream into raw, which must come to exactly stated
// bytes. The buffer grows with the output, so that a stated length the
// stream does not back is never allocated. 0 on success, else the bzip2
// error code; stated bytes too few or too many give BZ_OUTBUFF_FULL or
// BZ_UNEXPECTED_EOF.
int Decompress(const char* stream, std::size_t size, std::uint32_t stated, std::string& raw)
{
    bz_stream bz{};
    int result = BZ2_bzDecompressInit(&bz, 0, 0);
    if (result != BZ_OK)
        return result;
    raw.resize(std::min<std::size_t>(stated, 1u << 20));
    std::size_t produced = 0;
    std::size_t consumed = 0;
    char extra = 0;
    for (;;)
    {
        if (produced == raw.size() && raw.size() < stated)
            raw.resize(std::min<std::size_t>(stated, raw.size() * 2));
        // Once full, one byte of room more: the stream must end without it.
        const bool full = produced == raw.size();
        bz.next_out = full ? &extra : raw.data() + produced;
        bz.avail_out =
            full ? 1u : static_cast<unsigned int>(std::min<std::size_t>(raw.size() - produced, 1u << 30));
        const std::size_t piece = std::min<std::size_t>(size - consumed, 1u << 30);
        bz.next_in = const_cast<char*>(stream + consumed);
        bz.avail_in = static_cast<unsigned int>(piece);
        const unsigned int room = bz.avail_out;
        result = BZ2_bzDecompress(&bz);
        consumed += piece - bz.avail_in;
        const unsigned int written = room - bz.avail_out;
        if (full && written > 0)
            result = BZ_OUTBUFF_FULL;
        produced += full ? 0 : written;
        if (result == BZ_OK && written == 0 && consumed == size)
            result = BZ_UNEXPECTED_EOF;
        if (result != BZ_OK)
            break;
    }
    BZ2_bzDecompressEnd(&bz);
    if (result != BZ_STREAM_END)
        return result;
    // Bytes after the stream's end are no part of the archive.
    if (consumed != size)
        return BZ_DATA_ERROR;
    return produced == stated ? 0 : BZ_UNEXPECTED_EOF;
}

struct Entry
{
    std::string path;
    std::size_t offset = 0;
    std::size_t end = 0;
};

// Reads the directory of the raw data; false when it does not hold: names
// only inside the directory and at most MaxArchivePathLength characters,
// offsets not decreasing, the first at the directory's end, all within the
// data, every path safe and only once.
bool ReadDirectory(const std::string& raw, std::vector<Entry>& entries)
{
    const std::size_t length = raw.size();
    std::size_t at = 0;
    // Until the first entry is read, the directory may reach the data's end.
    std::size_t directoryEnd = length;
    std::set<std::string> seen;
    for (;;)
    {
        if (at + 5 > directoryEnd)
            return false;
        const std::uint32_t offset = ReadU32(raw.data() + at);
        at += 4;
        if (offset == 0)
        {
            if (raw[at] != '\0')
                return false;
            ++at;
            break;
        }
        if (offset > length || (!entries.empty() && offset < entries.back().offset))
            return false;
        if (entries.empty())
        {
            // The directory must reach past this entry's offset field, so
            // that its name is searched only inside the directory.
            if (offset <= at)
                return false;
            directoryEnd = offset;
        }
        const std::size_t nameRoom = std::min(directoryEnd - at, MaxArchivePathLength + 1);
        const void* nul = std::memchr(raw.data() + at, '\0', nameRoom);
        if (!nul)
            return false;
        Entry entry;
        entry.path.assign(raw.data() + at, static_cast<const char*>(nul));
        entry.offset = offset;
        at += entry.path.size() + 1;
        if (!IsSafeArchivePath(entry.path) || !seen.insert(entry.path).second)
            return false;
        entries.push_back(std::move(entry));
    }
    if (!entries.empty() && at != entries.front().offset)
        return false;
    for (std::size_t i = 0; i < entries.size(); ++i)
        entries[i].end = i + 1 < entries.size() ? entries[i + 1].offset : length;
    return true;
}

} // namespace

std::uint64_t MaxRawLengthFor(std::size_t streamSize)
{
    return std::uint64_t(streamSize) * MaxArchiveExpansion + ArchiveExpansionAllowance;
}

bool IsSafeArchivePath(const std::string& path)
{
    if (path.empty() || path.front() == '/')
        return false;
    std::size_t start = 0;
    for (;;)
    {
        const std::size_t end = path.find('/', start);
        const std::string component =
            path.substr(start, end == std::string::npos ? std::string::npos : end - start);
        if (component.empty() || component == "..")
            return false;
        for (const char c : component)
        {
            if (c == '\\' || c == ':' || c == '\0')
                return false;
        }
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool ExtractPacketArchive(const char* data, std::size_t size, std::string& errorText,
                          const PacketListing* packet, ArchiveFileWriter& writer)
{
    if (!data || size < 8)
    {
        errorText += BadHeader;
        return false;
    }
    const std::uint32_t stated = ReadU32(data);
    if (std::memcmp(data + 4, "BZh", 3) != 0)
    {
        errorText += "Bad Magic Bytes";
        return false;
    }
    if (stated > MaxArchiveRawLength || stated > MaxRawLengthFor(size - 4))
    {
        errorText += BadHeader;
        return false;
    }
    std::string raw;
    const int code = Decompress(data + 4, size - 4, stated, raw);
    if (code != 0)
    {
        errorText += "Decompression Error " + std::to_string(code);
        return false;
    }
    std::vector<Entry> entries;
    if (!ReadDirectory(raw, entries))
    {
        errorText += BadHeader;
        return false;
    }

    std::vector<ArchiveFile> files;
    std::vector<std::string> skipped;
    std::map<std::string, int> listed;
    if (packet)
    {
        for (const std::string& path : packet->files)
            ++listed[path];
    }
    struct Installed
    {
        std::size_t size = 0;
        std::uint8_t digest[Sha256::DigestSize] = {};
    };
    std::map<std::string, Installed> installed;
    for (const Entry& entry : entries)
    {
        const auto found = listed.find(entry.path);
        if (packet && found == listed.end())
        {
            skipped.push_back(entry.path);
            continue;
        }
        if (packet)
            --found->second;
        char* content = raw.data() + entry.offset;
        const std::size_t contentSize = entry.end - entry.offset;
        MakeInstalledForm(entry.path, content, contentSize);
        if (packet)
        {
            Installed& file = installed[entry.path];
            file.size = contentSize;
            Sha256::Compute(file.digest, content, contentSize);
        }
        files.push_back({entry.path, content, contentSize});
    }
    if (packet)
    {
        for (const auto& [path, left] : listed)
        {
            if (left != 0)
            {
                errorText += "Missing Packet File\n" + path;
                return false;
            }
        }
        // The hash binds each listed file's path, size and content, in the
        // order of the listing.
        PacketDigest digest;
        for (const std::string& path : packet->files)
        {
            const Installed& file = installed[path];
            digest.Add(path, file.size, file.digest);
        }
        if (digest.Hex() != packet->hash)
        {
            errorText += "Bad Packet Hash";
            return false;
        }
    }
    for (const std::string& path : skipped)
        writer.Skip(path);
    return writer.WriteFiles(files, errorText);
}

} // namespace Fm3
