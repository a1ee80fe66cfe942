/*
 * Hashes a packet's files as they lie on disk and compares the result with the hash from its
 * listing. MatchesDisk relies on ComputeHashText, which feeds the files to a PacketDigest in
 * listed order, reading each through HashFile unless the caller's map already holds it. A
 * process-wide atomic counter, shared by all packets, records those reads.
 */
#include "tools/updater/version/UpdatePacket.h"

#include "engine/foundation/codec/Sha256.h"
#include "tools/packet/PacketDigest.h"

#include <atomic>
#include <cstdio>

namespace Fm3
{

namespace
{

std::atomic<std::uint64_t> filesHashed{0};

} // namespace

std::uint64_t UpdatePacket::HashedFileCount()
{
    return filesHashed.load();
}

std::string UpdatePacket::ComputeHashText(const std::string& folder, const FileLocator& locate,
                                          HashedFiles* hashed) const
{
    PacketDigest digest;
    for (const std::string& file : files)
    {
        // A file held for the install, not yet in place, counts in place of
        // the installed one.
        std::string path = locate ? locate(file) : std::string();
        const bool installed = path.empty();
        // Folder "game" and folder "game/" both turn "a/b.txt" into "game/a/b.txt".
        if (installed)
            path = folder.empty() ? file : folder + (folder.back() == '/' ? "" : "/") + file;
        // Only installed files use the map: a located file has the same relative path but may hold
        // other bytes, and would give later packets the wrong digest.
        if (installed && hashed)
        {
            const auto known = hashed->find(file);
            if (known != hashed->end())
            {
                if (known->second.missing)
                    digest.AddMissing(file);
                else
                    digest.Add(file, known->second.size, known->second.digest);
                continue;
            }
        }
        const HashedFile read = HashFile(path);
        // A missing file is remembered as well, so a map must not be used again after the files on
        // disk have changed.
        if (installed && hashed)
            (*hashed)[file] = read;
        if (read.missing)
            digest.AddMissing(file);
        else
            digest.Add(file, read.size, read.digest);
    }
    return digest.Hex();
}

UpdatePacket::HashedFile UpdatePacket::HashFile(const std::string& path)
{
    // Counted before the open, so a file that cannot be opened counts too.
    ++filesHashed;
    HashedFile read;
    // The size is taken from the file that was hashed, so that a file
    // replaced in between cannot pair one file's size with another's
    // digest.
    std::FILE* stream = std::fopen(path.c_str(), "rb");
    if (!stream)
        return read;
    Sha256 sha;
    char piece[4096];
    std::size_t got;
    while ((got = std::fread(piece, 1, sizeof piece, stream)) > 0)
    {
        sha.Update(piece, got);
        read.size += got;
    }
    // fread returns 0 both at the end and on an error; only ferror tells a complete file from one
    // cut short, which stays marked missing.
    const bool failed = std::ferror(stream) != 0;
    std::fclose(stream);
    if (failed)
        return read;
    sha.Final(read.digest);
    read.missing = false;
    return read;
}

bool UpdatePacket::MatchesDisk(const std::string& folder, const FileLocator& locate, HashedFiles* hashed) const
{
    return ComputeHashText(folder, locate, hashed) == hash;
}

std::string UpdatePacket::FileName() const
{
    const std::size_t slash = address.rfind('/');
    return slash == std::string::npos ? address : address.substr(slash + 1);
}

bool UpdatePacket::IsSafePath(const std::string& path)
{
    return IsSafeArchivePath(path);
}

} // namespace Fm3
