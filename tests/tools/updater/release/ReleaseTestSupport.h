#pragma once

// Test support of the release tool: generated game folders, the installed
// form of their files, and the archives and version texts the tool wrote,
// read back.

#include "engine/crypto/FileScrambler.h"
#include "engine/platform/TempDirectory.h"
#include "tools/packet/PacketArchive.h"
#include "tools/updater/digest/FileDigest.h"
#include "tools/updater/packet/PacketTestSupport.h"

#include <cerrno>
#include <cstdint>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace ReleaseTest
{

struct GameFile
{
    std::string path; // relative, '/' between folders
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

// The files of a stored archive as the installer reads it (with its file name
// as key, no packet), each in the form it is installed in; false when the
// reader refuses it.
inline bool ReadArchive(const std::string& stored, const std::string& name,
                        std::vector<std::pair<std::string, std::string>>& files)
{
    std::string data = stored;
    Fm3::ScrambleData(Fm3::String(name.c_str()), data.data(), static_cast<int>(data.size()));
    PacketTest::RecordingWriter recorder;
    std::string error;
    const bool read = Fm3::ExtractPacketArchive(data.data(), data.size(), error, nullptr, recorder);
    files = recorder.written;
    return read && error.empty();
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
