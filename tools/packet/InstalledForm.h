#pragma once

#include "engine/crypto/FileScrambler.h"
#include "tools/packet/PacketArchive.h"

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace Fm3
{

// The one rule of which files of the game are programs: those ending in
// ".exe", ".dll" or ".so" (case-insensitive) and those named "game" or
// "updater" (in any folder). Programs are installed as they are, with their
// execute bits; every other file is a data file, installed scrambled with its
// relative path as key (the game's loader descrambles it by that path). The
// installer, the release tools and the hash list all ask this function.
bool IsProgramFile(const std::string& path);

// Turns size bytes at data into the form in which the file lies installed
// under path (relative, '/' between folders, as written in the archive):
// scrambled in place for a data file, left alone for a program.
void MakeInstalledForm(const std::string& path, char* data, std::size_t size);

// MakeInstalledForm in pieces: the pieces of one file handed in order come
// out as MakeInstalledForm makes the whole.
class InstalledFormStream
{
public:
    explicit InstalledFormStream(const std::string& path);

    void Apply(char* data, std::size_t size);

private:
    std::optional<FileScrambler> scrambler; // none for a program
};

// The packet hash of the files in their order (PacketDigest over their
// installed forms).
std::string PacketHash(const std::vector<PacketFile>& files);

} // namespace Fm3
