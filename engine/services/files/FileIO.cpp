/*
 * Finds and loads files by a relative name across a list of search paths, unscrambling those from
 * paths marked as scrambled. Exists and Load share Find, so both settle on the same file.
 */
#include "engine/services/files/FileIO.h"

#include "compat/os/FileStatus.h"
#include "engine/crypto/FileScrambler.h"
#include "engine/foundation/core/SystemCalls.h"

namespace Fm3
{

FileIO::FileIO() : searchPaths(1, 1)
{
}

void FileIO::AddSearchPath(const String& prefix, bool scrambled)
{
    SearchPath entry;
    entry.prefix = prefix;
    entry.scrambled = scrambled;
    searchPaths.Append(entry);
}

// Doesn't stop at the first hit, so the path added last wins: with "base/" then "mod/", a file in
// both comes from "mod/". Prefix and name are joined as they are, so a directory prefix needs its
// trailing slash.
bool FileIO::Find(const String& name, String& path, bool& scrambled) const
{
    String relative(name);
    relative.ReplaceChar('\\', '/');
    bool found = false;
    for (int i = 0; i < searchPaths.GetQuantity(); ++i)
    {
        const SearchPath& entry = searchPaths[i];
        const String candidate = entry.prefix + relative;
        if (QueryFileStatus(candidate.GetText()))
        {
            path = candidate;
            scrambled = entry.scrambled;
            found = true;
        }
    }
    return found;
}

bool FileIO::Exists(const String& name) const
{
    String path;
    bool scrambled = false;
    return Find(name, path, scrambled);
}

bool FileIO::Load(const String& name, char*& data, int& length)
{
    String path;
    bool scrambled = false;
    if (!Find(name, path, scrambled))
        return false;
    if (!SystemCalls::Load(path.GetText(), data, length))
        return false;
    if (scrambled)
        ScrambleData(name, data, length);
    return true;
}

} // namespace Fm3
