#include "tools/packet/InstalledForm.h"

#include "engine/crypto/FileScrambler.h"
#include "engine/foundation/codec/Sha256.h"

#include <cstdint>
#include <strings.h>

namespace Fm3
{

bool IsProgramFile(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name == "game" || name == "updater")
        return true;
    const std::size_t dot = name.find_last_of('.');
    if (dot == std::string::npos)
        return false;
    const char* extension = name.c_str() + dot;
    return ::strcasecmp(extension, ".exe") == 0 || ::strcasecmp(extension, ".dll") == 0 ||
           ::strcasecmp(extension, ".so") == 0;
}

void MakeInstalledForm(const std::string& path, char* data, std::size_t size)
{
    if (IsProgramFile(path) || size == 0)
        return;
    ScrambleData(String(path.c_str()), data, static_cast<int>(size));
}

std::string PacketHash(const std::vector<PacketFile>& files)
{
    std::uint8_t sum[Sha256::DigestSize] = {};
    for (const PacketFile& file : files)
    {
        std::string installed = file.bytes;
        MakeInstalledForm(file.path, installed.data(), installed.size());
        std::uint8_t digest[Sha256::DigestSize];
        Sha256::Compute(digest, installed.data(), installed.size());
        for (int i = 0; i < Sha256::DigestSize; ++i)
            sum[i] ^= digest[i];
    }
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (const std::uint8_t byte : sum)
    {
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

} // namespace Fm3
