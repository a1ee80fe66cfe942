#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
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
// before it is unpacked, so that a small download never fills the memory.
// The release tool refuses to write an archive beyond it.
inline constexpr std::uint64_t MaxArchiveExpansion = 1024;
inline constexpr std::uint64_t ArchiveExpansionAllowance = 1024 * 1024;
// The largest raw length an archive whose bzip2 stream has streamSize bytes
// may state (MaxArchiveExpansion); MaxArchiveRawLength bounds it as well.
std::uint64_t MaxRawLengthFor(std::size_t streamSize);
// The longest path an archive may hold, without its NUL.
inline constexpr std::size_t MaxArchivePathLength = 122;

// True for a path that stays under the install folder: not empty, no
// leading '/', no ".." component, no empty component, no '\', ':' or NUL.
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

// What the checked files of an archive are handed to: the installation
// writes them to disk, the fuzz target and tests record them.
class ArchiveFileWriter
{
public:
    virtual ~ArchiveFileWriter() = default;

    // Writes every file; either all of them end up in place or, as far as
    // the disk allows, none. False with errorText appended to on failure.
    virtual bool WriteFiles(const std::vector<ArchiveFile>& files, std::string& errorText) = 0;
    // A file of the archive that its packet does not list: left alone.
    virtual void Skip(const std::string& path) = 0;
};

// Unpacks a descrambled archive of size bytes at data, checks it whole in
// memory and only then hands its files to writer. With a packet, only the
// files it lists are installed, each of them must be in the archive exactly
// once, and the PacketDigest of their installed forms (path, size and
// content, in the order listed) must be the packet's hash; others are
// skipped. A stream that states a raw length beyond MaxRawLengthFor its
// size, unpacks to more or fewer bytes than stated, or is followed by other
// bytes is refused. Without a packet (the "install"
// mode) every file is installed. False with errorText appended to ("Bad Magic
// Bytes", "Bad Archive Header", "Decompression Error " and the code, ...) when
// anything does not hold, and then nothing was handed to the writer.
bool ExtractPacketArchive(const char* data, std::size_t size, std::string& errorText,
                          const PacketListing* packet, ArchiveFileWriter& writer);

} // namespace Fm3
