#pragma once

// Test support of the packet installation: the archives of the packet
// archive tests, and the files an installation leaves in its folder.

#include "tools/packet/PacketTestSupport.h"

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
