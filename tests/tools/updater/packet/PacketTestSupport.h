#pragma once

// Test support of the packet installation: archives in their descrambled
// form (u32 raw length and bzip2 stream) made from chosen raw data, and a
// writer that records what it was handed.

#include "engine/foundation/codec/PackedBytes.h"
#include "tools/updater/packet/PacketArchive.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace PacketTest
{

inline void PutU32(std::string& out, std::uint32_t value)
{
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<char>((value >> shift) & 0xff));
}

// Raw archive data of the files in order, as the release tool writes it.
inline std::string RawArchive(const std::vector<std::pair<std::string, std::string>>& files)
{
    std::uint32_t offset = 5;
    for (const auto& file : files)
        offset += static_cast<std::uint32_t>(4 + file.first.size() + 1);
    std::string raw;
    for (const auto& file : files)
    {
        PutU32(raw, offset);
        raw += file.first;
        raw.push_back('\0');
        offset += static_cast<std::uint32_t>(file.second.size());
    }
    PutU32(raw, 0);
    raw.push_back('\0');
    for (const auto& file : files)
        raw += file.second;
    return raw;
}

// The descrambled archive of raw data: the u32 raw length and the bzip2
// stream.
inline std::string Descrambled(const std::string& raw)
{
    Fm3::ByteArray plain;
    plain.SetQuantity(static_cast<int>(raw.size()));
    for (std::size_t i = 0; i < raw.size(); ++i)
        plain.GetArray()[i] = static_cast<std::uint8_t>(raw[i]);
    Fm3::ByteArray packed;
    Fm3::PackBytes(packed, plain);
    return std::string(reinterpret_cast<const char*>(packed.GetArray()) + 1,
                       static_cast<std::size_t>(packed.GetQuantity() - 1));
}

// Records the files and skipped names it is handed; fails when told to.
class RecordingWriter : public Fm3::ArchiveFileWriter
{
public:
    bool WriteFiles(const std::vector<Fm3::ArchiveFile>& files, std::string& errorText) override
    {
        ++calls;
        for (const Fm3::ArchiveFile& file : files)
            written.emplace_back(file.path, std::string(file.data, file.size));
        if (fail)
            errorText += "cannot write";
        return !fail;
    }
    void Skip(const std::string& path) override { skipped.push_back(path); }

    int calls = 0;
    std::vector<std::pair<std::string, std::string>> written;
    std::vector<std::string> skipped;
    bool fail = false;
};

} // namespace PacketTest

#include <algorithm>
#include <dirent.h>
#include <sys/stat.h>

namespace PacketTest
{

// Every entry below folder, folders with a trailing '/', sorted; the
// updater's log left out.
inline void ListTree(const std::string& folder, const std::string& prefix, std::vector<std::string>& out)
{
    DIR* listing = ::opendir(folder.c_str());
    while (dirent* entry = listing ? ::readdir(listing) : nullptr)
    {
        const std::string name = entry->d_name;
        if (name == "." || name == ".." || (prefix.empty() && name == "updater.log"))
            continue;
        struct stat status
        {
        };
        const std::string path = folder + "/" + name;
        if (::lstat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
        {
            out.push_back(prefix + name + "/");
            ListTree(path, prefix + name + "/", out);
        }
        else
            out.push_back(prefix + name);
    }
    if (listing)
        ::closedir(listing);
}

inline std::vector<std::string> Tree(const std::string& folder)
{
    std::vector<std::string> out;
    ListTree(folder, "", out);
    std::sort(out.begin(), out.end());
    return out;
}

inline unsigned ModeOf(const std::string& path)
{
    struct stat status
    {
    };
    return ::stat(path.c_str(), &status) == 0 ? static_cast<unsigned>(status.st_mode & 0777) : 0u;
}

} // namespace PacketTest
