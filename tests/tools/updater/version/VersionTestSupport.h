#pragma once

// Test support of the version file: version texts as the release side writes
// them, and the digests of file contents.

#include "tools/updater/digest/FileDigest.h"

#include <utility>
#include <cstdint>
#include <string>
#include <vector>

namespace VersionTest
{

// A file of a packet as it lies installed: its path and bytes.
using InstalledFile = std::pair<std::string, std::string>;

// The packet hash of installed files, built here byte by byte as the
// release side lays it out: SHA-256 over each file's u32 path length, path,
// u64 size and SHA-256, in order; 64 zeros for none.
inline std::string PacketHashHex(const std::vector<InstalledFile>& files)
{
    if (files.empty())
        return std::string(64, '0');
    std::string record;
    for (const auto& [path, bytes] : files)
    {
        for (int i = 0; i < 4; ++i)
            record += static_cast<char>((path.size() >> (8 * i)) & 0xff);
        record += path;
        for (int i = 0; i < 8; ++i)
            record += static_cast<char>((static_cast<std::uint64_t>(bytes.size()) >> (8 * i)) & 0xff);
        record.append(reinterpret_cast<const char*>(Fm3::Sha256Buffer(bytes.data(), bytes.size())), 32);
    }
    return Fm3::DigestToHex(Fm3::Sha256Buffer(record.data(), record.size())).GetText();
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
