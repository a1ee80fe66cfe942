#include "tools/updater/version/UpdatePacket.h"

#include "tools/updater/digest/FileDigest.h"

namespace Fm3
{

std::array<std::uint8_t, 32> UpdatePacket::ComputeHash(const std::string& folder) const
{
    std::array<std::uint8_t, 32> sum{};
    std::string path;
    for (const std::string& file : files)
    {
        if (folder.empty())
            path = file;
        else
        {
            path = folder;
            if (path.back() != '/')
                path += '/';
            path += file;
        }
        // A file that cannot be opened is skipped; one that failed while
        // reading gives zero bytes, which change nothing either.
        const std::uint8_t* digest = Sha256File(path.c_str());
        if (!digest)
            continue;
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] ^= digest[i];
    }
    return sum;
}

std::string UpdatePacket::ComputeHashText(const std::string& folder) const
{
    const std::array<std::uint8_t, 32> sum = ComputeHash(folder);
    const String text = DigestToHex(sum.data());
    return std::string(text.GetText(), static_cast<std::size_t>(text.GetLength()));
}

bool UpdatePacket::MatchesDisk(const std::string& folder) const
{
    return ComputeHashText(folder) == hash;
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
