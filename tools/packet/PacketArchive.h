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
// hash, the XOR of the SHA-256 digests of those files in their installed
// form as 64 lower-case hex digits.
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
// once, and the XOR of the SHA-256 digests of their installed forms must be
// the packet's hash; others are skipped. Without a packet (the "install"
// mode) every file is installed. False with errorText appended to ("Bad Magic
// Bytes", "Bad Archive Header", "Decompression Error " and the code, ...) when
// anything does not hold, and then nothing was handed to the writer.
bool ExtractPacketArchive(const char* data, std::size_t size, std::string& errorText,
                          const PacketListing* packet, ArchiveFileWriter& writer);

} // namespace Fm3
