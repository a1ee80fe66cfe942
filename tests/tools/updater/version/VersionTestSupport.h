#pragma once

// Test support of the version file: version texts as the release side writes
// them, and the digests of file contents.

#include "tools/updater/digest/FileDigest.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace VersionTest
{

// 64 lower-case hex digits of the XOR of the SHA-256 digests of contents.
inline std::string XorDigestHex(const std::vector<std::string>& contents)
{
    std::array<std::uint8_t, 32> sum{};
    for (const std::string& content : contents)
    {
        const std::uint8_t* digest = Fm3::Sha256Buffer(content.data(), content.size());
        for (std::size_t i = 0; i < sum.size(); ++i)
            sum[i] ^= digest[i];
    }
    return Fm3::DigestToHex(sum.data()).GetText();
}

struct PacketText
{
    std::string hash;
    std::string address;
    std::string size;
    std::string type; // left out when empty
    std::vector<std::string> files;
};

// A whole version text with CR LF line ends.
inline std::string VersionText(const std::string& updaterHash, const std::string& updaterAddress,
                               const std::string& number, const std::string& previous,
                               const std::vector<PacketText>& packets)
{
    std::string text = "MagicVersionFile\r\n" + updaterHash + " " + updaterAddress + "\r\n" + number +
                       "\r\n" + previous + "\r\n\r\n";
    for (const PacketText& packet : packets)
    {
        text += packet.hash + " " + packet.address + " " + packet.size;
        if (!packet.type.empty())
            text += " " + packet.type;
        text += "\r\n";
        for (const std::string& file : packet.files)
            text += file + "\r\n";
        text += "\r\n";
    }
    return text;
}

inline const std::string& UpdaterHashA()
{
    static const std::string hash(64, 'a');
    return hash;
}

} // namespace VersionTest
