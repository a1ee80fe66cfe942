#include "tools/packet/PacketArchive.h"

#include "engine/foundation/codec/Sha256.h"
#include "tools/packet/InstalledForm.h"
#include "tools/packet/PacketDigest.h"

#include <bzlib.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>

namespace Fm3
{

namespace
{

const char* const BadHeader = "Bad Archive Header";

// The bzip2 streams this process began to unpack.
std::atomic<std::uint64_t> streamsUnpacked{0};

std::uint32_t ReadU32(const char* at)
{
    const auto* p = reinterpret_cast<const unsigned char*>(at);
    return static_cast<std::uint32_t>(p[0]) | (static_cast<std::uint32_t>(p[1]) << 8) |
           (static_cast<std::uint32_t>(p[2]) << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

struct Entry
{
    std::string path;
    std::size_t offset = 0;
    std::size_t end = 0;
};

// Reads the directory at the start of the raw data (dir holds at least all
// of it) of a raw length of length bytes; false when it does not hold: names
// only inside the directory and at most MaxArchivePathLength characters,
// offsets not decreasing, the first at the directory's end, all within the
// data, every path safe and only once.
bool ReadDirectory(const std::string& raw, std::size_t length, std::vector<Entry>& entries)
{
    std::size_t at = 0;
    // Until the first entry is read, the directory may reach the data's end.
    std::size_t directoryEnd = std::min(length, raw.size());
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
            if (offset <= at || offset > raw.size())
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

// The length of the directory whose first bytes head holds: the first
// entry's offset, or 5 for an archive without files; 0 while head has fewer
// than 4 bytes.
std::size_t DirectoryLength(const std::string& head)
{
    if (head.size() < 4)
        return 0;
    const std::uint32_t first = ReadU32(head.data());
    return first == 0 ? 5 : first;
}

// The archive's bytes in memory.
class MemorySource : public ArchiveSource
{
public:
    MemorySource(const char* data, std::size_t size) : data(data), size(size) {}

    std::uint64_t Size() const override { return size; }
    bool Read(char* buffer, std::size_t want, std::size_t& got) override
    {
        got = std::min(want, size - at);
        std::memcpy(buffer, data + at, got);
        at += got;
        return true;
    }

private:
    const char* data;
    std::size_t size;
    std::size_t at = 0;
};

// Unpacks a bzip2 stream of size bytes, taken from source piece by piece,
// and hands each unpacked piece on; the stream must unpack to exactly stated
// bytes and end with the data.
class StreamReader
{
public:
    // The stream's first taken bytes of source are given at start.
    StreamReader(ArchiveSource& source, std::uint64_t size, std::uint64_t stated, const char* start,
                 std::size_t taken)
        : source(source), size(size), stated(stated), piece(ArchivePieceLength, '\0'),
          input(ArchivePieceLength, '\0')
    {
        code = BZ2_bzDecompressInit(&bz, 0, 0);
        open = code == BZ_OK;
        streamsUnpacked.fetch_add(1, std::memory_order_relaxed);
        std::memcpy(input.data(), start, taken);
        bz.next_in = input.data();
        bz.avail_in = static_cast<unsigned int>(taken);
        fetched = taken;
    }
    ~StreamReader()
    {
        if (open)
            BZ2_bzDecompressEnd(&bz);
    }
    StreamReader(const StreamReader&) = delete;
    StreamReader& operator=(const StreamReader&) = delete;

    // The next piece (at most want bytes, never past the stated length):
    // false at the stream's end or on an error (Code then says which; 0 at
    // an end that holds).
    bool Next(std::size_t want, char*& data, std::size_t& got)
    {
        got = 0;
        if (!open || ended)
            return false;
        const std::uint64_t left = stated - produced;
        // Once the stated bytes are out, one byte of room more: the stream
        // must end without it.
        std::size_t room =
            static_cast<std::size_t>(std::min<std::uint64_t>(std::min(want, piece.size()), left));
        const bool full = room == 0;
        if (full)
            room = 1;
        while (got == 0)
        {
            if (bz.avail_in == 0 && fetched < size)
            {
                std::size_t read = 0;
                const std::size_t wanted =
                    static_cast<std::size_t>(std::min<std::uint64_t>(input.size(), size - fetched));
                if (!source.Read(input.data(), wanted, read) || read == 0)
                {
                    readFailed = true;
                    return Stop(BZ_IO_ERROR);
                }
                fetched += read;
                bz.next_in = input.data();
                bz.avail_in = static_cast<unsigned int>(read);
            }
            const unsigned int before = bz.avail_in;
            bz.next_out = piece.data();
            bz.avail_out = static_cast<unsigned int>(room);
            const int result = BZ2_bzDecompress(&bz);
            consumed += before - bz.avail_in;
            const std::size_t written = room - bz.avail_out;
            if (result != BZ_OK && result != BZ_STREAM_END)
                return Stop(result);
            if (full && written > 0)
                return Stop(BZ_OUTBUFF_FULL);
            got = written;
            produced += written;
            if (result == BZ_STREAM_END)
            {
                ended = true;
                // Bytes after the stream's end are no part of the archive.
                if (consumed != size)
                    return Stop(BZ_DATA_ERROR);
                if (produced != stated)
                    return Stop(BZ_UNEXPECTED_EOF);
                break;
            }
            if (written == 0 && consumed == size)
                return Stop(BZ_UNEXPECTED_EOF);
            if (full)
                continue;
        }
        data = piece.data();
        return got > 0;
    }

    // Unpacks the rest, which must be nothing: true when the stream ends
    // right at the stated length.
    bool Finish()
    {
        char* data = nullptr;
        std::size_t got = 0;
        while (Next(piece.size(), data, got))
        {
        }
        return code == 0 && ended;
    }

    bool ReadFailed() const { return readFailed; }
    int Code() const { return code; }
    std::uint64_t Produced() const { return produced; }

private:
    bool Stop(int error)
    {
        code = error;
        ended = true;
        return false;
    }

    ArchiveSource& source;
    std::uint64_t size;
    std::uint64_t stated;
    std::string piece;
    std::string input;
    bz_stream bz{};
    bool open = false;
    bool ended = false;
    bool readFailed = false;
    int code = 0;
    std::uint64_t fetched = 0;
    std::uint64_t consumed = 0;
    std::uint64_t produced = 0;
};

// Takes every file and keeps nothing.
class CheckingSink : public ArchiveFileSink
{
public:
    bool BeginFile(const std::string&, std::uint64_t, std::string&) override { return true; }
    bool WriteFile(const char*, std::size_t, std::string&) override { return true; }
    bool EndFile(std::string&) override { return true; }
    bool Commit(std::string&) override { return true; }
    void Discard() override {}
    void Skip(const std::string&) override {}
};

} // namespace

bool CheckPacketArchive(ArchiveSource& source, std::string& errorText, const PacketListing& packet)
{
    CheckingSink sink;
    return ExtractPacketArchive(source, errorText, &packet, sink);
}

std::uint64_t UnpackedStreamCount()
{
    return streamsUnpacked.load(std::memory_order_relaxed);
}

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
        // "a/./b" and "./b" name the file "a/b" and "b" do: only the plain
        // form is a name.
        if (component.empty() || component == "." || component == "..")
            return false;
        for (const char c : component)
        {
            // No control character either: a path is written into logs and
            // messages, where a line end in it would forge a line.
            const auto byte = static_cast<unsigned char>(c);
            if (c == '\\' || c == ':' || byte < 0x20 || byte == 0x7f)
                return false;
        }
        if (end == std::string::npos)
            return true;
        start = end + 1;
    }
}

bool ArchiveFileWriter::BeginFile(const std::string& path, std::uint64_t, std::string&)
{
    kept.emplace_back(path, std::string());
    return true;
}

bool ArchiveFileWriter::WriteFile(const char* data, std::size_t size, std::string&)
{
    kept.back().second.append(data, size);
    return true;
}

bool ArchiveFileWriter::EndFile(std::string&)
{
    return true;
}

bool ArchiveFileWriter::Commit(std::string& errorText)
{
    std::vector<ArchiveFile> files;
    for (const auto& [path, bytes] : kept)
        files.push_back({path, bytes.data(), bytes.size()});
    const bool written = WriteFiles(files, errorText);
    kept.clear();
    return written;
}

void ArchiveFileWriter::Discard()
{
    kept.clear();
}

bool ExtractPacketArchive(const char* data, std::size_t size, std::string& errorText,
                          const PacketListing* packet, ArchiveFileSink& sink)
{
    if (!data)
    {
        errorText += BadHeader;
        return false;
    }
    MemorySource source(data, size);
    return ExtractPacketArchive(source, errorText, packet, sink);
}

bool ExtractPacketArchive(ArchiveSource& source, std::string& errorText, const PacketListing* packet,
                          ArchiveFileSink& sink)
{
    const std::uint64_t size = source.Size();
    if (size < 8)
    {
        errorText += BadHeader;
        return false;
    }
    // The raw length and the stream's magic bytes, which the reader then
    // starts from.
    char head[7];
    std::size_t headBytes = 0;
    if (!source.Read(head, sizeof head, headBytes) || headBytes != sizeof head)
    {
        errorText += "Read Error";
        return false;
    }
    const std::uint32_t stated = ReadU32(head);
    if (std::memcmp(head + 4, "BZh", 3) != 0)
    {
        errorText += "Bad Magic Bytes";
        return false;
    }
    if (stated > MaxArchiveRawLength || stated > MaxRawLengthFor(static_cast<std::size_t>(size - 4)))
    {
        errorText += BadHeader;
        return false;
    }
    StreamReader reader(source, size - 4, stated, head + 4, 3);
    bool begun = false;
    const auto fail = [&](const std::string& text)
    {
        if (begun)
            sink.Discard();
        errorText += text;
        return false;
    };
    const auto streamFailure = [&]()
    {
        return fail(reader.ReadFailed() ? std::string("Read Error")
                                        : "Decompression Error " + std::to_string(reader.Code()));
    };

    // The directory, whole: its length is the first entry's offset.
    std::string directory;
    char* piece = nullptr;
    std::size_t got = 0;
    for (std::size_t want = 4; directory.size() < want;)
    {
        if (!reader.Next(want - directory.size(), piece, got))
            return reader.Code() != 0 ? streamFailure() : fail(BadHeader);
        directory.append(piece, got);
        if (want == 4 && directory.size() >= 4)
        {
            want = DirectoryLength(directory);
            if (want > MaxArchiveDirectoryLength || want > stated || want < 5)
                return fail(BadHeader);
        }
    }
    std::vector<Entry> entries;
    if (!ReadDirectory(directory, stated, entries))
        return fail(BadHeader);
    directory = std::string();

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
    std::vector<std::string> skipped;
    begun = true;
    for (const Entry& entry : entries)
    {
        const auto found = listed.find(entry.path);
        const bool take = !packet || found != listed.end();
        if (!take)
            skipped.push_back(entry.path);
        else if (packet)
            --found->second;
        const std::size_t length = entry.end - entry.offset;
        InstalledFormStream form(entry.path);
        Sha256 hash;
        if (take && !sink.BeginFile(entry.path, length, errorText))
            return fail("");
        for (std::size_t left = length; left > 0; left -= got)
        {
            if (!reader.Next(left, piece, got))
                return reader.Code() != 0 ? streamFailure() : fail(BadHeader);
            if (!take)
                continue;
            form.Apply(piece, got);
            hash.Update(piece, got);
            if (!sink.WriteFile(piece, got, errorText))
                return fail("");
        }
        if (!take)
            continue;
        if (!sink.EndFile(errorText))
            return fail("");
        Installed& file = installed[entry.path];
        file.size = length;
        hash.Final(file.digest);
    }
    if (!reader.Finish())
        return streamFailure();
    if (packet)
    {
        for (const auto& [path, left] : listed)
        {
            if (left != 0)
                return fail("Missing Packet File\n" + path);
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
            return fail("Bad Packet Hash");
    }
    for (const std::string& path : skipped)
        sink.Skip(path);
    if (!sink.Commit(errorText))
    {
        sink.Discard();
        return false;
    }
    return true;
}

} // namespace Fm3
