/*
 * Tells programs from data files by name alone and brings data files into their scrambled form,
 * whole or in pieces; the packet hash is taken over that form, not over the archive's plain bytes.
 */
#include "tools/packet/InstalledForm.h"

#include "engine/crypto/FileScrambler.h"
#include "tools/packet/PacketDigest.h"

#include <strings.h>

namespace Fm3
{

bool IsProgramFile(const std::string& path)
{
    const std::size_t slash = path.find_last_of('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    // Exact and case-sensitive, unlike the extensions below: "bin/game" is a program, "Game" a
    // data file.
    if (name == "game" || name == "updater")
        return true;
    // Searched in the name without its folders, so "lib.so/readme" has no dot here and is a data
    // file.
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

InstalledFormStream::InstalledFormStream(const std::string& path)
{
    if (!IsProgramFile(path))
        scrambler.emplace(String(path.c_str()));
}

void InstalledFormStream::Apply(char* data, std::size_t size)
{
    if (scrambler && size > 0)
        scrambler->Apply(data, size);
}

std::string PacketHash(const std::vector<PacketFile>& files)
{
    PacketDigest digest;
    for (const PacketFile& file : files)
    {
        // A copy, because the scrambling works in place and the caller's files must stay plain.
        std::string installed = file.bytes;
        MakeInstalledForm(file.path, installed.data(), installed.size());
        digest.AddContent(file.path, installed.data(), installed.size());
    }
    return digest.Hex();
}

} // namespace Fm3
