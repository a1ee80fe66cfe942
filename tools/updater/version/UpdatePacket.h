#pragma once

#include "tools/packet/PacketArchive.h"

#include <cstdint>
#include <functional>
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

    // The PacketDigest of the packet's files under folder (the current
    // folder when empty), each read in 4096-byte pieces: a file that cannot
    // be opened or read gives a hash that matches no packet.
    std::string ComputeHashText(const std::string& folder = std::string(),
                                const FileLocator& locate = FileLocator()) const;
    // True when ComputeHashText equals hash exactly.
    bool MatchesDisk(const std::string& folder = std::string(), const FileLocator& locate = FileLocator()) const;
    // The files hashed so far by this process.
    static std::uint64_t HashedFileCount();

    // The archive's file name: the address after its last '/'.
    std::string FileName() const;

    // True for a path that stays under the install folder
    // (IsSafeArchivePath).
    static bool IsSafePath(const std::string& path);
};

} // namespace Fm3
