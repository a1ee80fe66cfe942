#pragma once

// Test support of the release tool: generated game folders, the installed
// form of their files, and the archives and version texts the tool wrote,
// read back independently of the installer.

#include "engine/crypto/FileScrambler.h"
#include "engine/platform/TempDirectory.h"
#include "tools/updater/digest/FileDigest.h"

#include <bzlib.h>

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ReleaseTest
{

struct GameFile
{
    std::string path;  // relative, '/' between folders
    std::string bytes;
    bool program = false; // installed as it is, not scrambled
};

// size bytes that bzip2 cannot shrink much, different for every seed.
inline std::string Noise(std::size_t size, std::uint32_t seed)
{
    std::string bytes(size, '\0');
    std::uint32_t state = seed * 2654435761u + 1;
    for (char& c : bytes)
    {
        state = state * 1664525u + 1013904223u;
        c = static_cast<char>(state >> 24);
    }
    return bytes;
}

inline bool MakeFoldersFor(const std::string& path)
{
    for (std::size_t at = path.find('/', 1); at != std::string::npos; at = path.find('/', at + 1))
    {
        if (::mkdir(path.substr(0, at).c_str(), 0755) != 0 && errno != EEXIST)
            return false;
    }
    return true;
}

// Writes the files below folder (which ends in '/').
inline bool WriteGame(const std::string& folder, const std::vector<GameFile>& files)
{
    for (const GameFile& file : files)
    {
        if (!MakeFoldersFor(folder + file.path) || !WriteFileText(folder + file.path, file.bytes))
            return false;
    }
    return true;
}

// The file as it lies installed: data files scrambled with their path as key.
inline std::string InstalledForm(const GameFile& file)
{
    std::string bytes = file.bytes;
    if (!file.program && !bytes.empty())
        Fm3::ScrambleData(Fm3::String(file.path.c_str()), bytes.data(), static_cast<int>(bytes.size()));
    return bytes;
}

inline std::string InstalledHash(const GameFile& file)
{
    const std::string installed = InstalledForm(file);
    return Fm3::DigestToHex(Fm3::Sha256Buffer(installed.data(), installed.size())).GetText();
}

struct ArchiveFile
{
    std::string path;
    std::string bytes;
};

// The files of a stored archive, read with its file name as key; false when
// it is no well-formed archive.
inline bool ReadArchive(const std::string& stored, const std::string& name, std::vector<ArchiveFile>& files)
{
    files.clear();
    std::string data = stored;
    if (data.size() < 8)
        return false;
    Fm3::ScrambleData(Fm3::String(name.c_str()), data.data(), static_cast<int>(data.size()));
    auto u32 = [](const std::string& bytes, std::size_t at) {
        std::uint32_t value = 0;
        for (int i = 3; i >= 0; --i)
            value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
        return value;
    };
    std::string raw(u32(data, 0), '\0');
    unsigned int length = static_cast<unsigned int>(raw.size());
    if (BZ2_bzBuffToBuffDecompress(raw.data(), &length, data.data() + 4, static_cast<unsigned int>(data.size() - 4),
                                   0, 0) != BZ_OK ||
        length != raw.size())
        return false;
    std::vector<std::pair<std::uint32_t, std::string>> directory;
    std::size_t at = 0;
    for (;;)
    {
        if (at + 5 > raw.size())
            return false;
        const std::uint32_t offset = u32(raw, at);
        const std::size_t nul = raw.find('\0', at + 4);
        if (nul == std::string::npos)
            return false;
        const std::string path = raw.substr(at + 4, nul - at - 4);
        at = nul + 1;
        if (offset == 0)
        {
            if (!path.empty())
                return false;
            break;
        }
        directory.emplace_back(offset, path);
    }
    for (std::size_t i = 0; i < directory.size(); ++i)
    {
        const std::size_t start = directory[i].first;
        const std::size_t end = i + 1 < directory.size() ? directory[i + 1].first : raw.size();
        // The contents start right after the directory and run back to back.
        if ((i == 0 && start != at) || start < at || end < start || end > raw.size())
            return false;
        files.push_back({directory[i].second, raw.substr(start, end - start)});
    }
    return true;
}

// The lines of a text split at CR LF; the CR LF ending the last line gives
// no further line.
inline std::vector<std::string> CrLfLines(const std::string& text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size())
    {
        std::size_t end = text.find("\r\n", start);
        if (end == std::string::npos)
            end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

struct PacketLines
{
    std::string hash;
    std::string address;
    std::string size;
    std::string type;
    std::vector<std::string> files;
};

// The packet blocks of a version text (from its sixth line on).
inline std::vector<PacketLines> PacketsOf(const std::string& text)
{
    const std::vector<std::string> lines = CrLfLines(text);
    std::vector<PacketLines> packets;
    for (std::size_t i = 5; i < lines.size(); ++i)
    {
        PacketLines packet;
        std::vector<std::string> words;
        std::size_t start = 0;
        const std::string& header = lines[i];
        while (start <= header.size())
        {
            std::size_t blank = header.find(' ', start);
            if (blank == std::string::npos)
                blank = header.size();
            words.push_back(header.substr(start, blank - start));
            start = blank + 1;
        }
        words.resize(4);
        packet.hash = words[0];
        packet.address = words[1];
        packet.size = words[2];
        packet.type = words[3];
        for (++i; i < lines.size() && !lines[i].empty(); ++i)
            packet.files.push_back(lines[i]);
        packets.push_back(packet);
    }
    return packets;
}

} // namespace ReleaseTest
