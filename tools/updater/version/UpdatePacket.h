#pragma once

#include "tools/packet/PacketArchive.h"

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace Fm3
{

// One packet of a version file: an archive on the update host and the files
// it installs. Its hash is the PacketDigest of its files as they lie
// installed (path, size and content of each, in the order listed), 64
// lower-case hex digits (hash and files: the listing the archive reader
// checks an archive against).
class UpdatePacket : public PacketListing
{
public:
    std::string address; // host, optional ':' and port, path
    std::int64_t size = 0;
    bool isInstall = true; // false for a patch packet
    std::int64_t updateNumber = -1; // of the version file that lists it

    // Where a file of the packet is read from in place of the one under the
    // folder (empty: that one).
    using FileLocator = std::function<std::string(const std::string& path)>;
    // An installed file as hashed: its size and the SHA-256 of its bytes.
    struct HashedFile
    {
        bool missing = true; // it could not be opened or read
        std::uint64_t size = 0;
        std::uint8_t digest[32] = {};
    };
    // The installed files one reading hashed, by relative path: a file that
    // several packets list is read once.
    using HashedFiles = std::map<std::string, HashedFile>;

    // The PacketDigest of the packet's files under folder (the current
    // folder when empty), each read in 4096-byte pieces: a file that cannot
    // be opened or read gives a hash that matches no packet. An installed
    // file already in hashed is taken from there, and one read is added.
    std::string ComputeHashText(const std::string& folder = std::string(),
                                const FileLocator& locate = FileLocator(), HashedFiles* hashed = nullptr) const;
    // True when ComputeHashText equals hash exactly.
    bool MatchesDisk(const std::string& folder = std::string(), const FileLocator& locate = FileLocator(),
                     HashedFiles* hashed = nullptr) const;
    // The files this process read to hash them so far.
    static std::uint64_t HashedFileCount();

    // The archive's file name: the address after its last '/'.
    std::string FileName() const;

    // True for a path that stays under the install folder
    // (IsSafeArchivePath).
    static bool IsSafePath(const std::string& path);

private:
    static HashedFile HashFile(const std::string& path);
};

} // namespace Fm3
