#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace Fm3
{

// A packet archive (".gar") after descrambling: the u32 little-endian raw
// length, then a bzip2 stream (beginning "BZh") of the raw data: the
// directory of {u32 little-endian offset of the file's content from the start
// of the raw data, the path and a NUL} in content order, the end marker (u32
// 0 and a NUL), then the contents back to back.

// The largest raw length an archive may state; the release tool refuses to
// write more.
inline constexpr std::uint32_t MaxArchiveRawLength = 512u * 1024u * 1024u;
// An archive unpacks to at most this many times the size of its bzip2
// stream, and this many bytes more: a stream that states more is refused
// before it is unpacked, so that a small download never fills the disk.
// The release tool refuses to write an archive beyond it.
inline constexpr std::uint64_t MaxArchiveExpansion = 1024;
inline constexpr std::uint64_t ArchiveExpansionAllowance = 1024 * 1024;
// The largest raw length an archive whose bzip2 stream has streamSize bytes
// may state (MaxArchiveExpansion); MaxArchiveRawLength bounds it as well.
std::uint64_t MaxRawLengthFor(std::size_t streamSize);
// The longest path an archive may hold, without its NUL.
inline constexpr std::size_t MaxArchivePathLength = 122;
// The largest directory (with its end marker) an archive may have: the only
// part of the raw data the reader holds whole. The release tool refuses to
// write more.
inline constexpr std::uint32_t MaxArchiveDirectoryLength = 4u * 1024u * 1024u;
// The piece in which the reader unpacks the raw data and hands it on.
inline constexpr std::size_t ArchivePieceLength = 256u * 1024u;

// How many bzip2 streams of archives this process began to unpack so far:
// what an archive's check and its installation cost.
std::uint64_t UnpackedStreamCount();

// True for a path that stays under the install folder, in its one plain
// form: not empty, no leading or trailing '/', no "." or ".." component, no
// empty component, no '\', ':', NUL or other control character (below
// 0x20, and 0x7f). So one file has one name, and names compare as texts.
bool IsSafeArchivePath(const std::string& path);

// A file of a packet as the release writes it: its relative path ('/'
// between folders) and its plain bytes.
struct PacketFile
{
    std::string path;
    std::string bytes;
};

// What a packet of the version file lists: the files it installs and its
// hash (PacketDigest over those files in their installed form, in the order
// listed).
struct PacketListing
{
    std::string hash;
    std::vector<std::string> files;
};

// One file of an archive, checked, in the form it is installed in.
struct ArchiveFile
{
    std::string path; // relative, '/' between folders, safe (IsSafeArchivePath)
    const char* data = nullptr;
    std::size_t size = 0;
};

// What the files of an archive are streamed to as they are unpacked: each
// file in its installed form, in pieces, between BeginFile and EndFile; once
// the whole archive is checked, Commit puts them all in place, and when
// anything fails, Discard drops whatever was handed over. Nothing may become
// visible before Commit.
class ArchiveFileSink
{
public:
    virtual ~ArchiveFileSink() = default;

    // A file of size bytes begins. False with errorText appended to when it
    // cannot be taken.
    virtual bool BeginFile(const std::string& path, std::uint64_t size, std::string& errorText) = 0;
    virtual bool WriteFile(const char* data, std::size_t size, std::string& errorText) = 0;
    virtual bool EndFile(std::string& errorText) = 0;
    // Every file was handed over and the archive holds: either all of them
    // end up in place or, as far as the disk allows, none. False with
    // errorText appended to on failure.
    virtual bool Commit(std::string& errorText) = 0;
    // The archive failed: nothing of it stays.
    virtual void Discard() = 0;
    // A file of the archive that its packet does not list: left alone.
    // Called before Commit, only for an archive that holds.
    virtual void Skip(const std::string& path) = 0;
};

// A sink that keeps the files in memory and hands them to WriteFiles at the
// commit: for tests, the fuzz target and tools that look at an archive
// whole.
class ArchiveFileWriter : public ArchiveFileSink
{
public:
    bool BeginFile(const std::string& path, std::uint64_t size, std::string& errorText) override;
    bool WriteFile(const char* data, std::size_t size, std::string& errorText) override;
    bool EndFile(std::string& errorText) override;
    bool Commit(std::string& errorText) override;
    void Discard() override;

    // Writes every file. False with errorText appended to on failure.
    virtual bool WriteFiles(const std::vector<ArchiveFile>& files, std::string& errorText) = 0;

private:
    std::vector<std::pair<std::string, std::string>> kept;
};

// Where the reader takes a descrambled archive's bytes from, front to back.
class ArchiveSource
{
public:
    virtual ~ArchiveSource() = default;

    // The archive's size in bytes.
    virtual std::uint64_t Size() const = 0;
    // The next bytes, at most want of them, into buffer; got is 0 at the
    // end. False when they cannot be read.
    virtual bool Read(char* buffer, std::size_t want, std::size_t& got) = 0;
};

// ExtractPacketArchive over an archive that comes from source, read in
// pieces (ArchivePieceLength): the memory it takes does not grow with the
// archive either. A source that cannot be read fails with "Read Error".
bool ExtractPacketArchive(ArchiveSource& source, std::string& errorText, const PacketListing* packet,
                          ArchiveFileSink& sink);

// ExtractPacketArchive against packet with nothing written: true when the
// archive would install the packet's files as its hash says. The disk use
// of a packet so checked first is bounded by what its files are, whatever
// its stream states.
bool CheckPacketArchive(ArchiveSource& source, std::string& errorText, const PacketListing& packet);

// Unpacks a descrambled archive of size bytes at data piece by piece
// (ArchivePieceLength), streaming each file to sink as it comes, and commits
// them only when the whole archive holds; the memory it takes does not grow
// with what the archive unpacks to. A file is unpacked no further than the
// size its directory gives it, the archive no further than its stated raw
// length. With a packet, only the files it lists are handed over, each of
// them must be in the archive exactly once, and the PacketDigest of their
// installed forms (path, size and content, in the order listed) must be the
// packet's hash; others are skipped unwritten. A stream that states a raw
// length beyond MaxRawLengthFor its size, unpacks to more or fewer bytes than
// stated, or is followed by other bytes is refused, as is a directory beyond
// MaxArchiveDirectoryLength. Without a packet (the "install" mode) every
// file is installed. False with errorText appended to ("Bad Magic Bytes",
// "Bad Archive Header", "Decompression Error " and the code, ...) when
// anything does not hold; the sink was then told to Discard.
bool ExtractPacketArchive(const char* data, std::size_t size, std::string& errorText,
                          const PacketListing* packet, ArchiveFileSink& sink);

} // namespace Fm3
