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

std::string UpdatePacket::ComputeHashText(const std::string& folder, const FileLocator& locate) const
{
    PacketDigest digest;
    std::string path;
    for (const std::string& file : files)
    {
        ++filesHashed;
        // A file held for the install, not yet in place, counts in place of
        // the installed one.
        path = locate ? locate(file) : std::string();
        if (path.empty())
            path = folder.empty() ? file : folder + (folder.back() == '/' ? "" : "/") + file;
        // The size is taken from the file that was hashed, so that a file
        // replaced in between cannot pair one file's size with another's
        // digest.
        std::FILE* stream = std::fopen(path.c_str(), "rb");
        if (!stream)
        {
            digest.AddMissing(file);
            continue;
        }
        Sha256 sha;
        std::uint64_t size = 0;
        char piece[4096];
        std::size_t got;
        while ((got = std::fread(piece, 1, sizeof piece, stream)) > 0)
        {
            sha.Update(piece, got);
            size += got;
        }
        const bool failed = std::ferror(stream) != 0;
        std::fclose(stream);
        if (failed)
        {
            digest.AddMissing(file);
            continue;
        }
        std::uint8_t bytes[Sha256::DigestSize];
        sha.Final(bytes);
        digest.Add(file, size, bytes);
    }
    return digest.Hex();
}

bool UpdatePacket::MatchesDisk(const std::string& folder, const FileLocator& locate) const
{
    return ComputeHashText(folder, locate) == hash;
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
